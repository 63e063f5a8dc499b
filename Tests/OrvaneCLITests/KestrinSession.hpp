#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "Platform/ChildProcess.hpp"
#include "Support/TemporaryFolder.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sched.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace orvane::testing {

// The lines of a text that ends with a newline.
inline std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

// What one run of the tool gave.
struct KestrinResult {
    int status = -1;
    std::string out;
    std::string err;

    // Standard output as the one JSON document it must be; null when it is none.
    JSONValue document;

    const JSONValue& json() const { return document; }
};

// One user of the built `kestrin`: a home folder and a data folder of its own in a fresh
// folder, and each command run as a child with only those in its environment.
//
// Every scan of the tool also walks the shared temporary folders; so that a test walks only
// its own files and not what other programs keep in /tmp, the child gets an empty /tmp of its
// own where the machine allows one (root with mount namespaces). The fixture folders
// therefore lie beside the test executable, never in /tmp.
class KestrinSession {
public:
    KestrinSession() : root_(fixtureParent()) {
        std::filesystem::create_directories(home());
        std::filesystem::create_directories(dataHome());
    }

    std::string home() const { return root_ / "home"; }
    std::string dataHome() const { return root_ / "data"; }
    std::string dataFolder() const { return dataHome() + "/Kestrin"; }
    const TemporaryFolder& root() const { return root_; }
    // The environment of every run; tests may change it before a run.
    std::vector<std::string>& environment() { return environment_; }

    KestrinResult run(const std::vector<std::string>& arguments) const {
        std::vector<std::string> launch = arguments;
        std::filesystem::path program = KESTRIN_EXECUTABLE;
        if (privateTemporaryFolder()) {
            launch.insert(launch.begin(), {"--mount", "--propagation", "private", "/bin/sh", "-c",
                                           "mount -t tmpfs kestrin-test /tmp && exec \"$0\" \"$@\"",
                                           KESTRIN_EXECUTABLE});
            program = "/usr/bin/unshare";
        }
        if (oneProcessor_) {
            launch.insert(launch.begin(), {"-c", std::to_string(oneAllowedProcessor()), program});
            program = "/usr/bin/taskset";
        }
        platform::LaunchOptions options;
        options.environment = environment_;
        options.workingDirectory = root_.path();
        platform::ChildProcess child(program, launch, options);
        const auto output = child.readOutput(platform::deadlineAfter(std::chrono::minutes(4)));
        child.waitFor(std::chrono::minutes(1));
        KestrinResult result;
        result.out = output.standardOutput;
        result.err = output.standardError;
        if (const auto ended = child.termination();
            ended && ended->reason == platform::Termination::Reason::exit) {
            result.status = ended->status;
        }
        try {
            result.document = JSONValue::parse(result.out);
        } catch (const JSONError&) {
            result.document = JSONValue();
        }
        return result;
    }

    // Later runs use one processor only, so that a loaded machine cannot starve the threads
    // of a language model, which wait for each other.
    void runOnOneProcessor() { oneProcessor_ = true; }

    void writeFile(const std::string& path, const std::string& contents) const {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << contents;
    }
    static std::string readFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

private:
    static std::filesystem::path fixtureParent() {
        const auto folder =
            std::filesystem::path(KESTRIN_EXECUTABLE).parent_path().parent_path() / "cli-tests";
        std::filesystem::create_directories(folder);
        return folder;
    }

    bool privateTemporaryFolder() const {
        return !root_.string().starts_with("/tmp/") && mountNamespacesWork();
    }

    // Whether a child can get a private /tmp here; asked once per test process.
    static bool mountNamespacesWork() {
        static const bool works = [] {
            if (::geteuid() != 0 || !std::filesystem::exists("/usr/bin/unshare")) {
                return false;
            }
            platform::ChildProcess probe("/usr/bin/unshare",
                                         {"--mount", "--propagation", "private", "/bin/sh", "-c",
                                          "mount -t tmpfs kestrin-test /tmp"});
            probe.readOutput(platform::deadlineAfter(std::chrono::seconds(30)));
            probe.waitFor(std::chrono::seconds(30));
            const auto ended = probe.termination();
            return ended && *ended == platform::Termination::exited(0);
        }();
        return works;
    }

    // One of the processors this process may use, a different one for different test processes.
    static int oneAllowedProcessor() {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        ::sched_getaffinity(0, sizeof allowed, &allowed);
        std::vector<int> processors;
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &allowed)) {
                processors.push_back(cpu);
            }
        }
        return processors.empty()
                   ? 0
                   : processors[static_cast<std::size_t>(::getpid()) % processors.size()];
    }

    TemporaryFolder root_;
    bool oneProcessor_ = false;
    std::vector<std::string> environment_{
        "HOME=" + home(),
        "XDG_DATA_HOME=" + dataHome(),
        "PATH=/usr/bin:/bin",
        "LANG=C.UTF-8",
    };
};

} // namespace orvane::testing
