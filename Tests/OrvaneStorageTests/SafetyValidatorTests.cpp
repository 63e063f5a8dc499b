/*
 * Runs SafetyValidator::validate against real files in a fixture folder and checks which of its
 * two answers comes back: a ValidatedTarget with the risk it settled on, or a Refusal with a code
 * and a message. Each test builds an ActionTarget from a path, changes the disk, the target's
 * flags or the validator's services, and validates again. The targets record an item's identity
 * when they are made, so the order of making a target and touching the disk matters throughout.
 * The messages are compared as exact text in many places, so rewording one in the validator breaks
 * these tests.
 */
#include "QuarantineTestSupport.hpp"
#include "Support/TestVolume.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace orvane {
namespace {

using testing::QuarantineFixture;

// GoogleTest builds a new object of this class for each test, so files made and validators swapped
// in by one test do not reach the next.
class SafetyValidatorTest : public ::testing::Test {
protected:
    QuarantineFixture fixture;

    // Reads fixture.validator at the time of the call, so a test that assigns a new validator has
    // its later checks go through that one.
    SafetyValidator::Result check(const ActionTarget& target) const {
        return fixture.validator->validate(target);
    }

    // Returns a copy, because the result it looks into is local. If the target passed, the failure
    // is recorded without ending the test and an empty Refusal goes back, so the caller's own
    // comparisons still run.
    Refusal refusalOf(const ActionTarget& target) const {
        const auto result = check(target);
        if (const auto* refusal = std::get_if<Refusal>(&result)) {
            return *refusal;
        }
        ADD_FAILURE() << "not refused: " << target.path;
        return {};
    }

    // The pointer leads into the result handed in. With a temporary, as in passed(check(target)),
    // it may only be compared with nullptr in the same expression; tests that read the risk
    // afterwards keep the result in a variable first.
    const ValidatedTarget* passed(const SafetyValidator::Result& result) const {
        const auto* validated = std::get_if<ValidatedTarget>(&result);
        if (validated == nullptr) {
            ADD_FAILURE() << "refused: " << std::get<Refusal>(result).message;
        }
        return validated;
    }
};

TEST_F(SafetyValidatorTest, RefusesWhatIsNotTheReviewedItem) {
    const std::string file = fixture.makeFile("work/notes.txt");
    // Taken before the swap, so it carries the identity of the old file while its path will soon
    // lead to the new one.
    const ActionTarget reviewed = QuarantineFixture::target(file);

    // Replaced by a new file of the same name (the old one kept, so its number stays taken).
    std::filesystem::rename(file, fixture.path("work/notes.old"));
    fixture.makeFile("work/notes.txt");
    Refusal refusal = refusalOf(reviewed);
    EXPECT_EQ(refusal.code, RefusalCode::identityChanged);
    EXPECT_EQ(refusal.message, "The item at this path is not the one that was reviewed (it was "
                               "replaced since the scan).");

    // The directory flag no longer matches.
    ActionTarget flagged = QuarantineFixture::target(file);
    // This target was made from the new file, so the flag is the only thing that differs from the
    // disk; a mismatch there alone is enough for identityChanged.
    flagged.identity.isDirectory = true;
    EXPECT_EQ(refusalOf(flagged).code, RefusalCode::identityChanged);

    // Gone.
    std::filesystem::remove(file);
    // The same outdated target got identityChanged above. With nothing left at the path the answer
    // has to be missing instead.
    refusal = refusalOf(reviewed);
    EXPECT_EQ(refusal, (Refusal{RefusalCode::missing, "The item no longer exists."}));

    // A link at the item, and a link on the way to it.
    const std::string link = fixture.path("work/link");
    std::filesystem::create_symlink(fixture.makeFile("elsewhere/target"), link);
    EXPECT_EQ(refusalOf(QuarantineFixture::target(link)),
              (Refusal{RefusalCode::isSymlink, "The item is a symbolic link."}));
    std::filesystem::create_directory_symlink(fixture.makeFolder("real"), fixture.path("via"));
    fixture.makeFile("real/item");
    ActionTarget throughLink = QuarantineFixture::target(fixture.path("real/item"));
    // The identity comes from real/item and only the path is exchanged. Both paths reach the same
    // file, so the refusal can only come from the linked folder via, not from a different item.
    throughLink.path = fixture.path("via/item");
    refusal = refusalOf(throughLink);
    EXPECT_EQ(refusal.code, RefusalCode::symlinkInPath);
    EXPECT_EQ(refusal.message, "A folder on the way to this item is a symbolic link or no longer "
                               "exists; the item may not be what was reviewed.");
}

// Outside the home folder the validator refuses what the system helper refuses: a
// service's state below its package's folder and what the package manager keeps, on a
// fixture system root with its own package lists.
TEST_F(SafetyValidatorTest, RefusesWhatThePackagesAndTheirManagersKeep) {
    const std::string root = fixture.folder / "system";
    for (const char* file : {"var/lib/mysvc/data.db", "var/cache/apt/pkgcache.bin",
                             "var/lib/leftover/data.db", "var/lib/dpkg/info/mysvc.list"}) {
        fixture.folder.makeFolder(
            std::filesystem::path("system/" + std::string(file)).parent_path().string());
        fixture.folder.writeFile("system/" + std::string(file), 10);
    }
    // Replaces the filler the loop wrote to this list. The paths in it are written without the
    // fixture root, as on an installed system, and the package name comes from the file name
    // mysvc.list. The unnamed stream closes at the end of the statement, so the text is on disk
    // before the validator is asked.
    std::ofstream(root + "/var/lib/dpkg/info/mysvc.list") << "/.\n/var/lib/mysvc\n";
    const std::string state = root + "/var/lib/mysvc/data.db";
    const std::string cache = root + "/var/cache/apt/pkgcache.bin";
    const std::string left = root + "/var/lib/leftover/data.db";
    SafetyValidator::Services services;
    // The root passed here makes the refusals follow the fixture's package lists instead of those
    // of the machine running the test.
    services.systemRefusal = SafetyValidator::systemRefusals(root);
    // The fixture's var folder goes to both the rule engine and the policy, next to the home
    // folder, because the three targets lie outside the home.
    const SafetyValidator validator(
        std::make_shared<const RuleEngine>(fixture.home, std::nullopt, std::vector<RulePack>{},
                                           std::vector<std::string>{},
                                           std::vector<std::string>{root + "/var"}),
        fixture.policy(std::vector<std::string>{fixture.home, root + "/var"}), fixture.activity,
        services);
    // Confirmed one by one, so a demand for confirmation cannot be the reason for a refusal, and
    // so the first two checks show that confirming does not lift this protection.
    const auto confirmed = [](const std::string& path) {
        ActionTarget target = QuarantineFixture::target(path);
        target.individuallyConfirmed = true;
        return target;
    };
    // data.db itself is not in the list; it is refused because it lies below /var/lib/mysvc, which
    // is. Had the target passed, std::get would throw and fail the test.
    EXPECT_EQ(std::get<Refusal>(validator.validate(confirmed(state))),
              (Refusal{RefusalCode::protected_,
                       "Protected: it belongs to the installed package mysvc: remove that "
                       "package with the package manager instead."}));
    // The message names the folder below var/cache, here apt, and not the file pkgcache.bin.
    EXPECT_EQ(std::get<Refusal>(validator.validate(confirmed(cache))),
              (Refusal{RefusalCode::protected_, "Protected: apt belongs to the package manager "
                                                "or the service manager and is left alone."}));
    // The counterpart to the first case: it also lies in var/lib, but no package list names its
    // folder, so being there is not in itself a reason to refuse.
    EXPECT_TRUE(std::holds_alternative<ValidatedTarget>(validator.validate(confirmed(left))));
}

TEST_F(SafetyValidatorTest, RefusesAMountPoint) {
    std::string why;
    const std::string mountAt = fixture.makeFolder("volume");
    // Mounting may not be possible where the test runs, so a missing volume skips the test with
    // the reason left in why instead of failing it.
    auto volume = testing::TestVolume::make(testing::TestVolume::Kind::ext4,
                                            {.mountOptions = "", .mountAt = mountAt}, why);
    if (!volume) {
        GTEST_SKIP() << why;
    }
    // The target is made after mounting, since the mount changes which folder the path leads to;
    // an earlier one would describe the folder underneath.
    EXPECT_EQ(refusalOf(QuarantineFixture::target(mountAt)),
              (Refusal{RefusalCode::mountPoint, "This is a mount point of another volume."}));
}

TEST_F(SafetyValidatorTest, RefusesProtectedDataEvenWhenAModelApprovedIt) {
    ActionTarget key = QuarantineFixture::target(fixture.makeFile(".ollama/id_ed25519"));
    key.modelApproved = true;
    const Refusal refusal = refusalOf(key);
    EXPECT_EQ(refusal.code, RefusalCode::protected_);
    EXPECT_EQ(refusal.message,
              "Protected: Ollama identity key and history. Kestrin never removes this.");

    // Inside a git working copy: the fallback verdict is protected and no rule decided, so a
    // model's approval would otherwise count as "safe".
    fixture.makeFolder("code/app/.git");
    ActionTarget source = QuarantineFixture::target(fixture.makeFile("code/app/main.c"));
    source.modelApproved = true;
    EXPECT_EQ(refusalOf(source).code, RefusalCode::protected_);
}

TEST_F(SafetyValidatorTest, RefusesAFolderThatHoldsARepository) {
    fixture.makeFolder("projects/tool/.git");
    // The .git folder lies two levels below the target, in projects/tool, so the validator has to
    // look down into a folder and not only at its own path.
    const Refusal refusal = refusalOf(QuarantineFixture::target(fixture.path("projects")));
    EXPECT_EQ(refusal.code, RefusalCode::protected_);
    // rfind with position 0 can match only at the start, so this tests for a prefix. What the
    // message says between its opening and its closing advice is left open.
    EXPECT_EQ(refusal.message.rfind("It holds ", 0), 0u) << refusal.message;
    EXPECT_NE(refusal.message.find(", which Kestrin never removes. Remove the other items inside "
                                   "it one by one."),
              std::string::npos);
}

TEST_F(SafetyValidatorTest, RefusesItemsInUseButNotModelsNobodyHasOpen) {
    const std::string models = fixture.makeFolder(".ollama/models");
    fixture.makeFile(".ollama/models/blob");
    fixture.activity->workingDirectories = {models};
    std::set<std::string> open;
    // The lambda holds open by reference, so assigning to the set later changes the validator's
    // answer without building a new one. The set must therefore outlive the last check.
    fixture.validator = fixture.makeValidator({.openPaths = [&open] { return open; }});

    // A downloaded model: a working folder alone is not use.
    EXPECT_NE(passed(check(QuarantineFixture::target(models))), nullptr);
    // An open file below the folder is what turns the working folder into a refusal. The message
    // still gives the working folder as the reason and does not mention the file.
    open = {models + "/blob"};
    EXPECT_EQ(refusalOf(QuarantineFixture::target(models)),
              (Refusal{RefusalCode::inUse,
                       "In use by a process working in this folder. Quit it and try again."}));

    // Reasons once each, in text order; the running owner goes by its application's name.
    fixture.activity->bundleIDs = {"com.electron.ollama"};
    // The activity is changed after the validator was made and still counts, so it is read at each
    // validation. Text order puts the capital O of Ollama before the lower-case reasons, and "a
    // process" before "a program" because c comes before g.
    fixture.activity->executables = {models + "/bin/ollama"};
    EXPECT_EQ(refusalOf(QuarantineFixture::target(models)).message,
              "In use by Ollama, a process working in this folder, a program running from this "
              "folder. Quit it and try again.");
}

TEST_F(SafetyValidatorTest, DemandsItsOwnConfirmationWhereTheTableSaysSo) {
    ActionTarget unknown = QuarantineFixture::target(fixture.makeFile("misc/thing.bin"));
    // The fixture's targets come already confirmed, so tests about the demand for confirmation
    // have to take that away first.
    unknown.individuallyConfirmed = false;
    EXPECT_EQ(refusalOf(unknown),
              (Refusal{RefusalCode::needsIndividualConfirmation,
                       "Unclassified is not a plain rebuildable cache; it has to be confirmed on "
                       "its own."}));

    // A generic location approved by the model starts at safe; a hint raises it.
    ActionTarget cache = QuarantineFixture::target(fixture.makeFile(".cache/someapp.bin"));
    cache.individuallyConfirmed = false;
    cache.modelApproved = true;
    const auto approved = check(cache);
    ASSERT_NE(passed(approved), nullptr);
    EXPECT_EQ(std::get<ValidatedTarget>(approved).effectiveRisk, RiskLevel::safe);
    // The hint lifts the risk from safe to medium. Medium still passes without a confirmation of
    // its own here, because the model approved the item.
    cache.externalRiskHint = RiskLevel::medium;
    const auto hinted = check(cache);
    ASSERT_NE(passed(hinted), nullptr);
    EXPECT_EQ(std::get<ValidatedTarget>(hinted).effectiveRisk, RiskLevel::medium);
    // The raised risk is also written into the classification, so both fields of the validated
    // target agree.
    EXPECT_EQ(std::get<ValidatedTarget>(hinted).classification.risk, RiskLevel::medium);

    // A guard reason: refused unconfirmed with its text, passed when confirmed.
    fixture.validator = fixture.makeValidator(
        {.guard = [](const SafetyValidator::GuardQuestion& question) -> std::optional<std::string> {
            if (question.path.ends_with("guarded")) {
                return "Guarded for a reason.";
            }
            return std::nullopt;
        }});
    ActionTarget guarded = QuarantineFixture::target(fixture.makeFile(".cache/guarded"));
    EXPECT_NE(passed(check(guarded)), nullptr);
    // Unconfirmed but approved by the model is the state in which .cache/someapp.bin passed above,
    // so the refusal here comes from the guard alone.
    guarded.individuallyConfirmed = false;
    guarded.modelApproved = true;
    EXPECT_EQ(refusalOf(guarded),
              (Refusal{RefusalCode::needsIndividualConfirmation, "Guarded for a reason."}));
}

TEST_F(SafetyValidatorTest, WeighsOwnershipIntoTheRisk) {
    const std::string item = fixture.makeFile(".cache/shared.bin");
    auto graph = std::make_shared<OwnershipGraph>(OwnershipGraph::empty());
    OwnedItem owned;
    owned.path = item;
    owned.confidence = Confidence::high;
    // The same path under two owners makes the item shared, which raises its risk to high although
    // the model approved it.
    graph->owned["org.one"] = {owned};
    graph->owned["org.two"] = {owned};
    OrphanCandidate orphanRecord;
    orphanRecord.path = fixture.path(".cache/left");
    orphanRecord.presumedBundleID = "org.gone";
    graph->orphans = {orphanRecord};
    // The lambda keeps its own shared pointer, so the graph lives as long as the validator that
    // asks for it.
    fixture.validator = fixture.makeValidator({.ownership = [graph] { return graph; }});

    ActionTarget shared = QuarantineFixture::target(item);
    shared.modelApproved = true;
    const auto confirmed = check(shared);
    ASSERT_NE(passed(confirmed), nullptr);
    EXPECT_EQ(std::get<ValidatedTarget>(confirmed).effectiveRisk, RiskLevel::high);
    // At high risk the model's approval no longer stands in for the user's confirmation, unlike
    // the medium case in the test before.
    shared.individuallyConfirmed = false;
    EXPECT_EQ(refusalOf(shared).code, RefusalCode::needsIndividualConfirmation);

    // An orphan without the model's approval is at least medium; with it, it keeps its risk.
    ActionTarget orphan = QuarantineFixture::target(fixture.makeFile(".cache/left"));
    const auto raised = check(orphan);
    ASSERT_NE(passed(raised), nullptr);
    EXPECT_EQ(std::get<ValidatedTarget>(raised).effectiveRisk, RiskLevel::medium);
    orphan.modelApproved = true;
    const auto kept = check(orphan);
    ASSERT_NE(passed(kept), nullptr);
    EXPECT_EQ(std::get<ValidatedTarget>(kept).effectiveRisk, RiskLevel::safe);
}

TEST_F(SafetyValidatorTest, LetsModelApprovedTemporaryFilesPassOutsideTheHome) {
    const std::string temporary = std::filesystem::temp_directory_path().string();
    // The rule below is meant to match items in the temporary folder. With TMPDIR pointing
    // somewhere else the test's assumption would not hold, so it is skipped.
    if (temporary != "/tmp" && temporary != "/var/tmp") {
        GTEST_SKIP() << "the temporary folder is " << temporary;
    }
    // A rule of low risk for the per-user temporary root, which here is the temporary folder.
    StorageRule rule;
    rule.id = "test.temporary";
    rule.title = "Temporary items";
    rule.patterns = {"/private/var/folders/*"};
    rule.category = DataCategory::temporary;
    rule.risk = RiskLevel::low;
    rule.confidence = Confidence::high;
    auto rules = std::make_shared<const RuleEngine>(
        fixture.home, std::vector<RulePack>{RulePack{.id = "test", .version = 1, .rules = {rule}}});
    // Builds a validator that differs from the fixture's in its rules and its allowed roots. Both
    // calls pass "/", so the target outside the home still lies within a root.
    const auto validatorFor = [&](const std::vector<std::string>& roots) {
        return SafetyValidator(rules,
                               SafetyPolicy(fixture.home, roots, std::nullopt,
                                            QuarantineFixture::places(fixture.home)),
                               fixture.activity, {});
    };
    testing::TemporaryFolder outside(temporary);
    ActionTarget target = QuarantineFixture::target(outside.string());
    target.individuallyConfirmed = false;
    target.modelApproved = true;
    const auto result = validatorFor({"/"}).validate(target);
    // The message after << is evaluated only when the assertion fails, so std::get<Refusal> is not
    // reached for a target that passed.
    ASSERT_TRUE(std::holds_alternative<ValidatedTarget>(result))
        << std::get<Refusal>(result).message;
    // Nothing but the approval changes, which shows that a low-risk rule alone does not replace
    // the confirmation.
    target.modelApproved = false;
    EXPECT_EQ(std::get<Refusal>(validatorFor({"/"}).validate(target)).code,
              RefusalCode::needsIndividualConfirmation);
}

} // namespace
} // namespace orvane
