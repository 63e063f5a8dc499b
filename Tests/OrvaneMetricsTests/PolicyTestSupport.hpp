/*
 * Gives the policy engine tests a real process to act on and an engine to act with. HelperProcess
 * starts a long sleep and describes it as an identity or a sample, while its state letter shows
 * what the kernel made of an action. The fixture opens a database in a temporary folder, puts the
 * audit log on it in SetUp, and makeEngine hands that same log to each engine, so auditRows can
 * tell afterwards what was recorded. Because signals and priorities take effect with a delay,
 * eventually polls for the result.
 */
#pragma once

#include "OrvaneCore/Database/Database.hpp"
#include "OrvaneCore/Stores/AuditLog.hpp"
#include "OrvaneMetrics/Policies/ProcessPolicyEngine.hpp"
#include "Platform/ChildProcess.hpp"
#include "Platform/ProcessScheduling.hpp"
#include "Platform/SharedBootTime.hpp"
#include "Support/BuiltProgram.hpp"
#include "Support/TemporaryFolder.hpp"

#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

namespace orvane::testing {

// A helper process the test owns: "sleep" for a long time.
class HelperProcess {
public:
    HelperProcess()
        : child_("/bin/sleep", {"600"},
                 platform::LaunchOptions{std::nullopt, platform::Redirection::nullDevice(),
                                         platform::Redirection::nullDevice(),
                                         platform::Redirection::nullDevice(), false}) {}

    pid_t pid() { return child_.pid(); }
    // Pid and start time together name the process. The start time is dereferenced unchecked, so
    // call this while the helper still exists.
    ProcessIdentity identity() {
        return ProcessIdentity{child_.pid(), *platform::stableProcessStartTime(child_.pid())};
    }
    // Holds who the process is but no CPU, memory or disk figures; a test that needs a load sets
    // it on the returned copy.
    ProcessSample sample() {
        ProcessSample sample;
        sample.identity = identity();
        sample.parentPID = ::getpid();
        sample.uid = ::getuid();
        sample.name = "sleep";
        sample.executablePath = "/bin/sleep";
        sample.appName = "sleep";
        return sample;
    }
    // The state letter of /proc/<pid>/stat.
    char state() { return stateOf(child_.pid()); }
    // The command name stands in parentheses and may itself contain spaces or a ")", so the search
    // runs from the end. In "123 (sleep) S 1" the last ")" is at index 10 and the letter at 12. A
    // process that is gone leaves the text empty, which gives '?'.
    static char stateOf(pid_t pid) {
        std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const auto close = text.rfind(')');
        return close == std::string::npos || close + 2 >= text.size() ? '?' : text[close + 2];
    }
    platform::ChildProcess& child() { return child_; }

private:
    platform::ChildProcess child_;
};

// Waits until `condition` holds, polling; false after `limit`.
template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit) {
    // The steady clock keeps the limit right even if the system time is set meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // One last look after the deadline catches a condition that came true during the final sleep,
    // and makes a limit of zero still check once.
    return condition();
}

class PolicyEngineFixture : public ::testing::Test {
protected:
    // Tests vary only the throttling switch; the other values are the same for each engine made
    // here.
    static ProcessPolicyEngine::Configuration configuration(bool throttling = true) {
        return {throttling, 1800, 0.2, true};
    }
    void SetUp() override {
        db = Database::open(folder.path() / "orvane.sqlite");
        audit = std::make_shared<AuditLog>(db);
    }
    std::unique_ptr<ProcessPolicyEngine>
    makeEngine(bool throttling = true,
               std::optional<std::filesystem::path> watchdog = std::nullopt) {
        return std::make_unique<ProcessPolicyEngine>(
            AppPaths(folder.path()), audit, configuration(throttling), [] { return std::nullopt; },
            watchdog);
    }
    // The real uid and pid of the test: a HelperProcess then belongs to the current user, and the
    // test process is the program itself.
    static ProtectionContext context() {
        return ProtectionContext{::getuid(), ::getpid(), std::nullopt, {}, {}, std::nullopt};
    }
    // The scope is built from kind and identity, so the confirmation is bound to both. A positive
    // age dates it that many seconds back, for tests of confirmations that are too old.
    static UserAuthorization confirm(PolicyKind kind, const ProcessIdentity& identity,
                                     double age = 0) {
        return UserAuthorization(ProcessPolicyEngine::scope(kind, identity), false,
                                 Date::now().addingSeconds(-age));
    }
    // (action, outcome, detail) of every row, oldest first.
    std::vector<std::string> auditRows() {
        std::vector<std::string> rows;
        // The entries arrive newest first, hence the reverse walk.
        auto entries = audit->entries(-1);
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
            rows.push_back(it->action + "|" + std::string(rawValue(it->outcome)) + "|" +
                           it->detail);
        }
        return rows;
    }
    static std::filesystem::path watchdogExecutable() {
        return orvane::testing::builtProgram("kestrin-watchdog");
    }

    // Declared first and so destroyed last: the log and the database are released before their
    // folder goes.
    TemporaryFolder folder;
    std::shared_ptr<Database> db;
    std::shared_ptr<AuditLog> audit;
};

} // namespace orvane::testing
