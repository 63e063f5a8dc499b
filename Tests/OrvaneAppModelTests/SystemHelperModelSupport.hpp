#pragma once
// The system helper as the model meets it in tests: the real helper program this build made,
// the real helper service serving on a socket in the fixture's folder over a system root there,
// and a stand-in for pkexec (which needs a password agent) that records each argument vector
// and then runs it, succeeds without running it, fails, or plays a dismissed prompt.

#include "OrvaneApp/Model/Quarantine/QuarantineModel.hpp"
#include "OrvaneStorage/SystemHelper/SystemHelperService.hpp"
#include "OrvaneStorage/SystemQuarantine/SystemQuarantine.hpp"
#include "RemovalModelSupport.hpp"

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <vector>

namespace orvane::testing {

class FakePkexec {
public:
    // `refuse` is pkexec's own failure: no administrator allowed it.
    enum class Mode { run, succeed, fail, dismiss, refuse };

    explicit FakePkexec(const std::filesystem::path& folder)
        : program_(folder / "pkexec"), calls_(folder / "pkexec-calls"), mode_(folder / "mode") {
        std::filesystem::create_directories(calls_);
        std::ofstream(program_) << "#!/bin/sh\n"
                                   "n=$(ls '"
                                << calls_.string()
                                << "' | wc -l)\n"
                                   "printf '%s\\0' \"$@\" > '"
                                << calls_.string()
                                << "'/$n\n"
                                   "mode=$(cat '"
                                << mode_.string()
                                << "')\n"
                                   "case $mode in\n"
                                   "  succeed) exit 0 ;;\n"
                                   "  fail) echo '  it broke  ' >&2; exit 1 ;;\n"
                                   "  dismiss) exit 126 ;;\n"
                                   "  refuse) echo 'Not authorized' >&2; exit 127 ;;\n"
                                   "esac\n"
                                   "exec \"$@\"\n";
        std::filesystem::permissions(program_, std::filesystem::perms(0755));
        setMode(Mode::run);
    }

    void setMode(Mode mode) const {
        static constexpr const char* names[] = {"run", "succeed", "fail", "dismiss", "refuse"};
        std::ofstream(mode_) << names[static_cast<int>(mode)];
    }

    const std::filesystem::path& program() const { return program_; }

    // Every argument vector it was given, in order.
    std::vector<std::vector<std::string>> calls() const {
        std::vector<std::vector<std::string>> made;
        for (std::size_t index = 0; std::filesystem::exists(calls_ / std::to_string(index));
             ++index) {
            std::ifstream file(calls_ / std::to_string(index), std::ios::binary);
            std::vector<std::string> arguments;
            for (std::string argument; std::getline(file, argument, '\0');) {
                arguments.push_back(argument);
            }
            made.push_back(arguments);
        }
        return made;
    }

private:
    std::filesystem::path program_;
    std::filesystem::path calls_;
    std::filesystem::path mode_;
};

// The real helper service in a thread, as root, on `socket` over the system root `root`.
class ServingHelper {
public:
    ServingHelper(std::string socket, std::string root)
        : socket_(std::move(socket)), root_(std::move(root)) {
        std::filesystem::create_directories(std::filesystem::path(socket_).parent_path());
        thread_ = std::thread([this] {
            SystemHelperService::serve(
                socket_, root_, &SystemHelperService::isAdministrator,
                [this] { return stopping_.load(); }, SystemHelperService::Actions::under(root_));
        });
        // The socket file appears at bind, before the helper listens: wait for an answer.
        while (!SystemHelperService::installedVersion(socket_, true)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~ServingHelper() {
        stopping_ = true;
        SystemHelperService::installedVersion(socket_, false); // wakes the accept
        thread_.join();
    }

private:
    std::string socket_;
    std::string root_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

class SystemHelperModelTest : public RemovalModelTest {
protected:
    SystemHelperModelTest() {
        fixture.adjustServices = [this](AppModelServices& services) {
            services.systemRoot = systemRoot();
            services.bundledSysHelper = KESTRIN_SYSHELPER_EXECUTABLE;
            services.sysHelper = AppModelServices::SysHelperAccess{socket(), pkexec.program()};
        };
        std::filesystem::create_directories(systemRoot());
    }

    // Lets every chain of helper runs end: a result applied may start the next run, which
    // can finish before one round of `finish` looks again.
    void settle() {
        for (int round = 0; round < 4; ++round) {
            finish();
        }
    }

    // Lets an installation end, its probes with their pauses included.
    void settleInstallation() {
        for (int probe = 0;
             probe <= QuarantineModel::installProbes && model().quarantine().helperBusy();
             ++probe) {
            settle();
            fixture.clock.advance(0.25);
        }
        settle();
    }

    std::string systemRoot() const { return (fixture.folder.path() / "system").string(); }
    std::string socket() const { return (fixture.folder.path() / "run" / "helper.sock").string(); }
    // A file of System Data at `path` below the system root.
    void writeSystemFile(const std::string& path, std::size_t bytes) const {
        const std::filesystem::path file = systemRoot() + path;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << std::string(bytes, 'x');
    }
    bool existsInSystem(const std::string& path) const {
        return std::filesystem::exists(systemRoot() + path);
    }
    std::vector<SystemData::QuarantinedEntry> manifest() const {
        return SystemData::manifest(systemRoot(), SystemData::quarantineRoot());
    }
    // A proposal that only an administrator may carry out.
    static CleanupProposal adminProposal(const std::string& path) {
        CleanupProposal proposal;
        proposal.id = path;
        proposal.path = path;
        proposal.title = path;
        proposal.needsAdmin = true;
        return proposal;
    }
    std::vector<AuditEntry> audited(const std::string& action) {
        return model().audit()->entries(100, action);
    }

    FakePkexec pkexec{fixture.folder.path() / "fake"};
};

} // namespace orvane::testing
