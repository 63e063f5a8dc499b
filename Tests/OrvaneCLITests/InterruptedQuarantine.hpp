#pragma once

#include "KestrinSession.hpp"
#include "OrvaneCore/Application/AppPaths.hpp"
#include "OrvaneCore/Database/Database.hpp"
#include "OrvaneCore/Stores/AuditLog.hpp"
#include "OrvaneStorage/Inventory/FixedProcessActivity.hpp"
#include "OrvaneStorage/Quarantine/CleanupExecutor.hpp"
#include "OrvaneStorage/Rules/RuleEngine.hpp"
#include "OrvaneStorage/Safety/SafetyPolicy.hpp"
#include "OrvaneStorage/Safety/SafetyValidator.hpp"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvane::testing {

// Where a quarantine operation on a session's data folder ends as `kill -9` would end the
// tool: at the n-th call (from 1) of fsync or of unlinkat, before the call is made.
struct CrashPoint {
    enum class Call { fsync, unlink };
    Call call = Call::fsync;
    int number = 1;
};

// An executor over the session's data folder, made in a forked child whose file calls end
// the child at `point`, as the tool's own executor would be ended there.
class InterruptedQuarantine {
public:
    explicit InterruptedQuarantine(const KestrinSession& session) : session_(session) {}

    // Runs `act` in a forked child that ends at `point`; fails the test when the child ends
    // in any other way.
    void crashWhile(CrashPoint point, const std::function<void(CleanupExecutor&)>& act) const {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            auto executor = open(point);
            act(*executor);
            ::_exit(7); // the crash point was never reached
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "the child did not reach its crash point";
    }

    // Moves `path` into the quarantine in a child killed after the rename, at the batch
    // folder's sync: the item lies in the quarantine while its row still says planned.
    void moveKilledAfterItsRename(const std::string& path) const {
        crashWhile({CrashPoint::Call::fsync, 2}, [&](CleanupExecutor& executor) {
            const auto targets = std::vector<ActionTarget>{target(path)};
            executor.quarantine(targets, confirmed(targets));
        });
    }

    // Moves `path` into the quarantine as the tool's `remove` does, in this process.
    void quarantine(const std::string& path) const {
        auto executor = open(std::nullopt);
        const auto targets = std::vector<ActionTarget>{target(path)};
        executor->quarantine(targets, confirmed(targets));
    }

    static ActionTarget target(const std::string& path) {
        struct stat status {};
        EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
        ActionTarget target;
        target.id = path;
        target.path = path;
        target.identity =
            FileIdentity{static_cast<std::int64_t>(status.st_dev),
                         static_cast<std::uint64_t>(status.st_ino), S_ISDIR(status.st_mode)};
        target.individuallyConfirmed = true;
        target.allocatedSize = 4096;
        target.estimatedReclaimable = 4096;
        return target;
    }
    static UserAuthorization confirmed(const std::vector<ActionTarget>& targets) {
        return UserAuthorization(CleanupExecutor::scopeForQuarantine(targets), false, Date::now());
    }
    static UserAuthorization confirmedPurge(const std::vector<std::int64_t>& ids) {
        return UserAuthorization(CleanupExecutor::scopeForPurge(ids), false, Date::now());
    }

private:
    std::unique_ptr<CleanupExecutor> open(std::optional<CrashPoint> point) const {
        const std::string home = session_.home();
        AppPaths paths{session_.dataFolder()};
        paths.ensure();
        auto db = Database::open(paths.database());
        auto rules = std::make_shared<const RuleEngine>(home, std::nullopt, std::vector<RulePack>{},
                                                        std::vector<std::string>{},
                                                        std::vector<std::string>{});
        const platform::PlaceMap places(
            home, [](std::string_view) -> std::optional<std::string> { return std::nullopt; });
        auto validator = std::make_shared<const SafetyValidator>(
            rules, SafetyPolicy(home, std::vector<std::string>{home}, paths.root.string(), places),
            std::make_shared<FixedProcessActivity>(std::set<std::string>{}, std::set<std::string>{},
                                                   std::vector<std::string>{},
                                                   std::vector<std::string>{}),
            SafetyValidator::Services{});
        CleanupExecutorOptions options;
        if (point) {
            options.entries = crashingCalls(*point);
        }
        return std::make_unique<CleanupExecutor>(paths, db, validator,
                                                 std::make_shared<AuditLog>(db),
                                                 std::make_shared<EmergencyStop>(), options);
    }

    static std::shared_ptr<platform::EntryCalls> crashingCalls(CrashPoint point) {
        auto entries = std::make_shared<platform::EntryCalls>(platform::EntryCalls::real());
        auto seen = std::make_shared<int>(0);
        const auto reached = [point, seen](CrashPoint::Call call) {
            if (call == point.call && ++*seen == point.number) {
                ::_exit(0);
            }
        };
        entries->fsync = [reached, real = entries->fsync](int fd) {
            reached(CrashPoint::Call::fsync);
            return real(fd);
        };
        entries->unlinkat = [reached, real = entries->unlinkat](int dir, const char* name,
                                                                int flags) {
            reached(CrashPoint::Call::unlink);
            return real(dir, name, flags);
        };
        return entries;
    }

    const KestrinSession& session_;
};

} // namespace orvane::testing
