/*
 * Sets up what a quarantine test needs on disk and in memory, with short calls for making items,
 * confirming actions and reading back results. The constructor makes the home and data folders;
 * `open` then builds the database, audit log and executor, which must exist before items are
 * quarantined or rows read. One adjustable clock serves the audit log, the executor and the
 * confirmations, so their times agree until a test moves it. The `make` helpers take paths
 * relative to the home and return the full path, which is what the helpers acting on an item
 * expect.
 */
#pragma once

#include "OrvaneCore/Application/AppPaths.hpp"
#include "OrvaneCore/Database/Database.hpp"
#include "OrvaneCore/Stores/AuditLog.hpp"
#include "OrvaneStorage/Inventory/FixedProcessActivity.hpp"
#include "OrvaneStorage/Quarantine/CleanupExecutor.hpp"
#include "OrvaneStorage/Rules/RuleEngine.hpp"
#include "OrvaneStorage/Safety/SafetyPolicy.hpp"
#include "OrvaneStorage/Safety/SafetyValidator.hpp"
#include "Platform/SystemFiles.hpp"
#include "Support/TemporaryFolder.hpp"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace orvane::testing {

// A home folder and a data folder in a temporary folder, with a rule engine, a policy whose
// only allowed root is that home, a validator with no running processes and an executor on a
// real database. Each part can be made again, as a forked child does for its own connection.
struct QuarantineFixture {
    // Declared first because `home` and `paths` are built from it, and so destroyed last, after
    // the fixture has let go of the executor and the database.
    TemporaryFolder folder;
    std::string home = folder / "home";
    AppPaths paths{std::filesystem::path(home) / ".local/share/Kestrin"};
    Date clockNow{1'800'000'000};
    std::shared_ptr<FixedProcessActivity> activity = std::make_shared<FixedProcessActivity>(
        std::set<std::string>{}, std::set<std::string>{}, std::vector<std::string>{},
        std::vector<std::string>{});
    std::shared_ptr<EmergencyStop> stop = std::make_shared<EmergencyStop>();
    std::shared_ptr<Database> db;
    std::shared_ptr<AuditLog> audit;
    // Kept when `open` is called again, so a test may put its own validator here before opening.
    std::shared_ptr<const SafetyValidator> validator;
    std::unique_ptr<CleanupExecutor> executor;

    // `openNow` false leaves the database closed, for a test that forks before opening it.
    explicit QuarantineFixture(bool openNow = true) {
        std::filesystem::create_directories(home);
        paths.ensure();
        if (openNow) {
            open();
        }
    }

    // The lookup answers nullopt to every name, so the map has only the given home to go by.
    static platform::PlaceMap places(const std::string& home) {
        return platform::PlaceMap(
            home, [](std::string_view) -> std::optional<std::string> { return std::nullopt; });
    }

    // No argument means the home is the one allowed root; an empty list is not the same and gives
    // a policy with no root at all.
    SafetyPolicy policy(std::optional<std::vector<std::string>> roots = std::nullopt) const {
        return SafetyPolicy(home, roots ? *roots : std::vector<std::string>{home},
                            paths.root.string(), places(home));
    }

    std::shared_ptr<const SafetyValidator> makeValidator(SafetyValidator::Services services = {}) {
        auto rules = std::make_shared<const RuleEngine>(home, std::nullopt, std::vector<RulePack>{},
                                                        std::vector<std::string>{},
                                                        std::vector<std::string>{});
        return std::make_shared<const SafetyValidator>(rules, policy(), activity,
                                                       std::move(services));
    }

    // Opens the database, the audit log, the validator and the executor (again).
    void open(CleanupExecutorOptions options = {}) {
        // The old executor goes first, while the database, log and validator it was built with are
        // still in place.
        executor.reset();
        db = Database::open(paths.database());
        audit = std::make_shared<AuditLog>(db, [this] { return clockNow; });
        if (!validator) {
            validator = makeValidator();
        }
        // Replaces any clock the caller put in the options. The lambda reads `clockNow` through
        // `this` at each call, so a test can move time on, but the fixture must stay at its
        // address.
        options.clock = [this] { return clockNow; };
        executor = std::make_unique<CleanupExecutor>(paths, db, validator, audit, stop,
                                                     std::move(options));
    }

    // Options whose renames first run `before`, as another process or thread acting at that
    // moment would.
    static CleanupExecutorOptions beforeEachRename(std::function<void()> before) {
        CleanupExecutorOptions options;
        auto entries = std::make_shared<platform::EntryCalls>(platform::EntryCalls::real());
        // The real function is copied into the lambda before the slot is assigned; `before` then
        // runs ahead of every rename, also of one that goes on to fail.
        entries->renameExclusive = [before = std::move(before), real = entries->renameExclusive](
                                       int from, const char* fromName, int to, const char* toName) {
            before();
            return real(from, fromName, to, toName);
        };
        options.entries = entries;
        return options;
    }

    std::string path(const std::string& relative) const { return home + "/" + relative; }

    std::string makeFile(const std::string& relative, std::size_t bytes = 10) const {
        const std::string full = path(relative);
        std::filesystem::create_directories(std::filesystem::path(full).parent_path());
        // An existing file is cut and written anew, not refused.
        std::ofstream(full, std::ios::binary) << std::string(bytes, 'x');
        return full;
    }

    std::string makeFolder(const std::string& relative) const {
        const std::string full = path(relative);
        std::filesystem::create_directories(full);
        return full;
    }

    static FileIdentity identityOf(const std::string& path) {
        // `lstat` describes a link itself, not what it points to. If the path is missing the
        // expectation fails and the identity is made of zeros.
        struct stat status {};
        EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
        return FileIdentity{static_cast<std::int64_t>(status.st_dev),
                            static_cast<std::uint64_t>(status.st_ino), S_ISDIR(status.st_mode)};
    }

    // A target for the item now at `path`, confirmed on its own.
    static ActionTarget target(const std::string& path, const std::string& id = "") {
        ActionTarget target;
        // Made from the last path component, `misc/tree` giving `id-tree`; two targets with the
        // same file name need explicit ids to differ.
        target.id = id.empty() ? "id-" + std::filesystem::path(path).filename().string() : id;
        target.path = path;
        target.identity = identityOf(path);
        target.individuallyConfirmed = true;
        target.allocatedSize = 4096;
        target.estimatedReclaimable = 4096;
        return target;
    }

    UserAuthorization confirm(const std::vector<ActionTarget>& targets) const {
        return UserAuthorization(CleanupExecutor::scopeForQuarantine(targets), false, clockNow);
    }
    // The scope comes from the ids, so the call being confirmed has to be given the same list.
    UserAuthorization confirmRestore(const std::vector<std::int64_t>& ids) const {
        return UserAuthorization(CleanupExecutor::scopeForRestore(ids), false, clockNow);
    }
    UserAuthorization confirmPurge(const std::vector<std::int64_t>& ids) const {
        return UserAuthorization(CleanupExecutor::scopeForPurge(ids), false, clockNow);
    }

    // The quarantined row id of a single-target batch; fails the test otherwise.
    std::int64_t quarantineOne(const std::string& path) {
        const auto targets = std::vector<ActionTarget>{target(path)};
        const CleanupBatchResult result = executor->quarantine(targets, confirm(targets));
        const auto* moved =
            std::get_if<CleanupOutcomes::Quarantined>(&result.results.at(0).outcome);
        EXPECT_NE(moved, nullptr) << "not quarantined: " << path;
        // -1 stands for an item that was not moved; the expectation above has by then already
        // failed the test.
        return moved != nullptr ? moved->itemID : -1;
    }

    std::string storedPath(std::int64_t id) const {
        const auto row = executor->item(id);
        EXPECT_TRUE(row.has_value());
        return row ? (paths.quarantine() / row->batchID / row->storedName).string() : "";
    }

    // The audit rows of `action`, oldest first, as "outcome|target|detail".
    std::vector<std::string> auditTrail(const std::string& action) const {
        std::vector<std::string> lines;
        for (const AuditEntry& entry : audit->entries(-1, action)) {
            // Entries come newest first, so each is put at the front: reading C, B, A leaves A, B,
            // C.
            lines.insert(lines.begin(), std::string(rawValue(entry.outcome)) + "|" + entry.target +
                                            "|" + entry.detail);
        }
        return lines;
    }
};

} // namespace orvane::testing
