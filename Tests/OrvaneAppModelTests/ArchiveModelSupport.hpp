#pragma once
// What the tests of the archive and compression jobs share: a storage model over the fixture's
// home folder, the job's audit entries, and a process of the test's own that holds a file open.

#include "OrvaneApp/Model/Jobs/JobsStateInjection.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneCore/Stores/AuditLog.hpp"
#include "Platform/ChildProcess.hpp"
#include "StorageModelSupport.hpp"
#include "Support/SleeperProcess.hpp"

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace orvane::testing {

// A copy of sleep (outside the system folders) whose standard input is a file, so that it
// holds that file open for as long as it runs. With `ignoreTerm` it shrugs off SIGTERM.
class FileHolder {
public:
    FileHolder(const std::filesystem::path& bin, const std::filesystem::path& file,
               bool ignoreTerm = false)
        : descriptor_(::open(file.c_str(), O_RDONLY | O_CLOEXEC)),
          child_(start(Sleeper::programIn(bin), ignoreTerm, descriptor_)) {
        // The child has its own copy; keeping ours would make this test a holder too.
        ::close(descriptor_);
        waitUntilHolding(file);
    }

    pid_t pid() const { return child_.pid(); }
    // Waits (unreaped) until the process has ended, as a signal makes it.
    bool ended() {
        return child_.waitUntil(std::chrono::steady_clock::now() + std::chrono::seconds(10));
    }
    bool running() { return child_.isRunning(); }

private:
    static platform::ChildProcess start(const std::filesystem::path& program, bool ignoreTerm,
                                        int descriptor) {
        const platform::LaunchOptions options{
            std::nullopt, platform::Redirection::fileDescriptor(descriptor),
            platform::Redirection::nullDevice(), platform::Redirection::nullDevice(), false};
        if (!ignoreTerm) {
            return platform::ChildProcess(program, {"600"}, options);
        }
        // An ignored signal stays ignored across exec.
        return platform::ChildProcess(
            "/bin/sh", {"-c", "trap '' TERM; exec " + program.string() + " 600"}, options);
    }

    // The file shows among the child's descriptors once its program runs.
    void waitUntilHolding(const std::filesystem::path& file) {
        const auto link = "/proc/" + std::to_string(child_.pid()) + "/fd/0";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            std::error_code error;
            const auto exe = std::filesystem::read_symlink(
                "/proc/" + std::to_string(child_.pid()) + "/exe", error);
            if (std::filesystem::read_symlink(link, error) == file && exe.filename() == "sleeper") {
                return;
            }
            std::this_thread::yield();
        }
    }

    int descriptor_;
    platform::ChildProcess child_;
};

class ArchiveModelTest : public StorageModelTest {
protected:
    std::vector<AuditEntry> audit(const std::string& action) {
        auto entries = model().audit()->entries(-1, action);
        std::reverse(entries.begin(), entries.end()); // oldest first
        return entries;
    }
    JobsModel& jobs() { return model().jobs(); }
    const ArchiveState& job() { return jobs().archiveJob(); }
    const CompressState& compression() { return jobs().compressionJob(); }
    std::filesystem::path bin() const { return fixture.folder.path() / "tools"; }
    static void writeText(const std::filesystem::path& path, const std::string& text) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
    // A folder "Docs" in the home folder with two files and a subfolder.
    std::string makeDocs(const std::string& name = "Docs") {
        const auto folder = home() / name;
        writeText(folder / "a.txt", std::string(20000, 'a'));
        writeText(folder / "inner" / "b.txt", "bee");
        return folder.string();
    }
};

} // namespace orvane::testing
