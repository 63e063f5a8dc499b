/*
 * Checks which paths the SafetyPolicy refuses and with what code and sentence, and how
 * ActionTarget, Refusal and EmergencyStop behave around it. The path checks work on text for a
 * made-up home, so policyWith and codeOf need nothing on disk; only the last test builds real
 * folders, because it needs a link. A refusal is an optional: no value means that the path alone
 * gives no reason to refuse.
 */
#include "OrvaneStorage/Archive/ArchiveCreation.hpp"
#include "OrvaneStorage/Planner/CleanupProposal.hpp"
#include "OrvaneStorage/Rules/RuleEngine.hpp"
#include "OrvaneStorage/Safety/ActionTarget.hpp"
#include "OrvaneStorage/Safety/EmergencyStop.hpp"
#include "OrvaneStorage/Safety/SafetyPolicy.hpp"
#include "Platform/HomeFolder.hpp"
#include "Support/HomeVariable.hpp"
#include "Support/TemporaryFolder.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

namespace orvane {
namespace {

// Not meant to be the running user's home, which matters for the default roots tested further
// down.
const std::string home = "/home/ada";

// The lookup answers every name with nothing, so the places follow from the given folder alone and
// not from the surroundings of the test run.
platform::PlaceMap placesOf(const std::string& folder) {
    return platform::PlaceMap(folder,
                              [](std::string_view) -> std::optional<std::string> { return {}; });
}

// Leaving out the roots and giving an empty list are different things: the first asks for the
// defaults, the second allows nothing.
SafetyPolicy policyWith(std::optional<std::vector<std::string>> roots,
                        std::optional<std::string> ownData = std::nullopt) {
    return SafetyPolicy(home, std::move(roots), std::move(ownData), placesOf(home));
}

// Reduces a refusal to its code, so a case can expect "not refused" as nullopt.
std::optional<RefusalCode> codeOf(const SafetyPolicy& policy, const std::string& path) {
    const auto refusal = policy.pathRefusal(path);
    return refusal ? std::optional(refusal->code) : std::nullopt;
}

struct PathCase {
    std::vector<std::string> roots;
    std::string path;
    std::optional<RefusalCode> expected;
};

TEST(SafetyPolicy, RefusesByThePathAlone) {
    const std::string data = home + "/.local/share/Kestrin";
    // An allowed root covers what lies inside it but not itself, hence the refusals of the home
    // and of "/". A folder that is a root and also lies in another one, like Library/Caches,
    // passes that check and is then stopped as structural. Own data is compared by whole
    // components: "Kestrin/Quarantine/x" lies inside, while "Kestrin-old" and "Kes" merely share
    // letters with it.
    const std::vector<PathCase> cases = {
        {{home}, home + "/a/", RefusalCode::invalidPath},
        {{home}, home + "//a", RefusalCode::invalidPath},
        {{home}, home + "/./a", RefusalCode::invalidPath},
        {{home}, home + "/../a", RefusalCode::invalidPath},
        {{home}, "relative/a", RefusalCode::invalidPath},
        {{home}, home, RefusalCode::outsideAllowedRoots},
        {{home}, "/srv/data", RefusalCode::outsideAllowedRoots},
        {{}, home + "/a", RefusalCode::outsideAllowedRoots},
        {{"/"}, "/", RefusalCode::outsideAllowedRoots},
        {{"/"}, "/srv/data", std::nullopt},
        {{home, home + "/Library/Caches"},
         home + "/Library/Caches",
         RefusalCode::structuralDirectory},
        {{home}, home + "/Library/Caches", RefusalCode::structuralDirectory},
        {{home}, home + "/Library/Caches/app", std::nullopt},
        {{home}, home + "/.Trash", RefusalCode::structuralDirectory},
        // The places here of the same folders, and the system's own folders.
        {{home}, home + "/.cache", RefusalCode::structuralDirectory},
        {{home}, home + "/.local/share", RefusalCode::structuralDirectory},
        {{home}, home + "/.local/share/Trash", RefusalCode::structuralDirectory},
        {{home}, home + "/.local/state", RefusalCode::structuralDirectory},
        {{home}, home + "/.config/autostart", RefusalCode::structuralDirectory},
        {{home}, home + "/Videos", RefusalCode::structuralDirectory},
        {{home}, home + "/.cache/app", std::nullopt},
        {{"/"}, "/etc", RefusalCode::structuralDirectory},
        {{"/"}, "/boot", RefusalCode::structuralDirectory},
        {{home}, data, RefusalCode::ownData},
        {{home}, data + "/Quarantine/x", RefusalCode::ownData},
        {{home}, data + "-old", std::nullopt},
        {{home}, home + "/.local/share/Kes", std::nullopt},
    };
    for (const PathCase& c : cases) {
        EXPECT_EQ(codeOf(policyWith(c.roots, data), c.path), c.expected) << c.path;
    }
    // A folder that holds the own data folder, when nothing earlier refused it.
    EXPECT_EQ(codeOf(policyWith(std::vector<std::string>{"/"}, data), "/home"),
              RefusalCode::ownData);
}

TEST(SafetyPolicy, GivesThePartsSentences) {
    // The own data folder is a plain name here, so no structural folder gets in the way of its
    // sentence.
    const SafetyPolicy policy = policyWith(std::vector<std::string>{home}, home + "/data");
    EXPECT_EQ(policy.pathRefusal("x")->message, "The path is not a normalised absolute path.");
    EXPECT_EQ(policy.pathRefusal("/x")->message,
              "Outside the folders Kestrin is allowed to change.");
    // A structural folder is refused, but what lies in it can pass, which is why the sentence
    // speaks of the folder itself.
    EXPECT_EQ(policy.pathRefusal(home + "/Documents")->message,
              "This is a standard folder of the home directory, not a removable item.");
    EXPECT_EQ(policy.pathRefusal(home + "/data/x")->message,
              "Kestrin's own data (including its quarantine) is not a cleanup target.");
    // Each structural folder is named for what it is: the keyrings' places, and a system
    // data area that is an allowed root itself.
    for (const char* keyring : {"/.local/share/keyrings", "/.password-store", "/.pki"}) {
        EXPECT_EQ(policy.pathRefusal(home + keyring)->message,
                  "This folder holds your keyrings (passwords and keys), not a removable item.")
            << keyring;
    }
    // The archive folder is listed beside "/", so it lies within an allowed root and the refusal
    // comes from its own role, not from being outside.
    const SafetyPolicy system =
        policyWith(std::vector<std::string>{"/", "/var/cache/apt/archives"});
    EXPECT_EQ(system.pathRefusal("/var/cache/apt/archives")->message,
              "This is a folder of the system itself, not a removable item: only the items "
              "inside it can be removed.");
    EXPECT_EQ(system.pathRefusal("/etc")->code, RefusalCode::structuralDirectory);
}

TEST(SafetyPolicy, ComparesPathsInComposedForm) {
    // "é" precomposed in the own data folder, decomposed in the path.
    const SafetyPolicy policy = policyWith(std::vector<std::string>{home}, home + "/caf\xC3\xA9");
    // Compared byte by byte, the two spellings differ and this path would pass as an ordinary
    // item, although it names something in the own data folder.
    EXPECT_EQ(codeOf(policy, home + "/cafe\xCC\x81/x"), RefusalCode::ownData);
}

TEST(SafetyPolicy, KeepsAGivenEmptyListAndDefaultsAnAbsentOne) {
    // An empty list must not fall back to the defaults, or "nothing allowed" would turn into the
    // whole home.
    EXPECT_TRUE(policyWith(std::vector<std::string>{}).allowedRoots().empty());
    // Not the running user's home folder: the home folder alone.
    EXPECT_EQ(policyWith(std::nullopt).allowedRoots(), std::vector<std::string>{home});
    // The relative entry is dropped and the trailing slash is removed from the other.
    EXPECT_EQ(policyWith(std::vector<std::string>{"relative", home + "/"}).allowedRoots(),
              std::vector<std::string>{home});
    // An own data folder that is not absolute is dropped as well, leaving the policy without one.
    EXPECT_FALSE(policyWith(std::nullopt, "not/absolute").ownData().has_value());
}

TEST(SafetyPolicy, ServesAsTheArchivesLocationRefusal) {
    // The policy is a temporary that is gone after this statement, so the function it returns has
    // to carry all it needs.
    const ZrkArchive::PathRefusal refusal =
        policyWith(std::vector<std::string>{home}, home + "/data").refusalMessages();
    EXPECT_EQ(refusal(home + "/data/x"),
              "Kestrin's own data (including its quarantine) is not a cleanup target.");
    // No message means that the location is accepted.
    EXPECT_EQ(refusal(home + "/Movies/clip.mov"), std::nullopt);
}

// modelApproved follows the proposal's modelVersion here: false while it is unset, true once it is
// "m1", with autoSelectable true and the other arguments alike in this respect.
TEST(ActionTarget, MadeFromAProposalOrFieldByField) {
    CleanupProposal proposal;
    proposal.id = "abc-1";
    proposal.path = home + "/x";
    proposal.identity = {1, 2, true};
    proposal.size.allocated = 300;
    proposal.size.estimatedReclaimable = 200;
    proposal.autoSelectable = true;
    ActionTarget fromProposal = ActionTarget::fromProposal(proposal, false, RiskLevel::high);
    EXPECT_EQ(fromProposal.modelApproved, std::optional(false));
    EXPECT_EQ(fromProposal.allocatedSize, 300);
    EXPECT_EQ(fromProposal.estimatedReclaimable, 200);
    proposal.modelVersion = "m1";
    EXPECT_EQ(ActionTarget::fromProposal(proposal, false, std::nullopt).modelApproved,
              std::optional(true));

    // An approval that was not given stays unset instead of becoming false, and toJSON then writes
    // no key for it.
    const ActionTarget plain{.id = "a", .path = home + "/x", .identity = {1, 2, false}};
    EXPECT_FALSE(plain.modelApproved.has_value());
    const JSONValue json = toJSON(plain);
    EXPECT_EQ(json["modelApproved"], nullptr);
}

TEST(ActionTarget, DecodingNeverTrustsTheDocumentsConfirmation) {
    // The document claims a confirmation and an approval for itself. Both are discarded in
    // decoding, so they have to be given anew by the code that holds the target.
    const JSONValue document = JSONValue::parse(
        R"({"id":"a","path":"/home/ada/x","identity":{"dev":1,"inode":2,"isDirectory":false},
            "individuallyConfirmed":true,"modelApproved":true,"externalRiskHint":3,
            "allocatedSize":5,"estimatedReclaimable":4})");
    const ActionTarget target = document.decode<ActionTarget>();
    EXPECT_FALSE(target.individuallyConfirmed);
    EXPECT_FALSE(target.modelApproved.has_value());
    // A hint can only make the checks stricter, so it is kept.
    EXPECT_EQ(target.externalRiskHint, RiskLevel::high);
    EXPECT_EQ(target.identity, (FileIdentity{1, 2, false}));

    // The approval and the risk hint may be missing, but the two sizes may not: the next document
    // lacks estimatedReclaimable and is refused.
    EXPECT_NO_THROW(JSONValue::parse(R"({"id":"a","path":"/x","identity":{"dev":1,"inode":2,
        "isDirectory":false},"individuallyConfirmed":false,"allocatedSize":5,
        "estimatedReclaimable":4})")
                        .decode<ActionTarget>());
    EXPECT_THROW(JSONValue::parse(R"({"id":"a","path":"/x","identity":{"dev":1,"inode":2,
        "isDirectory":false},"individuallyConfirmed":false,"allocatedSize":5})")
                     .decode<ActionTarget>(),
                 JSONDecodingError);
}

TEST(Refusal, DecodesEveryCodeAndNoOther) {
    EXPECT_EQ(JSONValue::parse(R"({"code":"emergencyStop","message":"m"})").decode<Refusal>(),
              (Refusal{RefusalCode::emergencyStop, "m"}));
    EXPECT_THROW(JSONValue::parse(R"({"code":"stopped","message":"m"})").decode<Refusal>(),
                 JSONDecodingError);
    // Goes through the list of codes, so a code whose text does not read back to itself is caught.
    for (const RefusalCode code : allRefusalCodes) {
        EXPECT_EQ(refusalCode(rawValue(code)), code);
    }
    // The enumerator ends in an underscore because `protected` is a C++ keyword; the written text
    // has none.
    EXPECT_EQ(rawValue(RefusalCode::protected_), "protected");
}

TEST(EmergencyStop, StaysTriggeredUntilReset) {
    EmergencyStop stop;
    EXPECT_FALSE(stop.isTriggered());
    // Triggered on another thread and joined before the check, so the result does not depend on
    // timing. The second trigger shows that it sets the state and does not toggle it.
    std::thread([&] { stop.trigger(); }).join();
    stop.trigger();
    EXPECT_TRUE(stop.isTriggered());
    std::thread([&] { stop.reset(); }).join();
    EXPECT_FALSE(stop.isTriggered());
}

// With the home reached through a link ("/home → var/home"), the policy and the rules are made
// for the resolved home, and a path typed through the link is judged as the same path there:
// the same folders are refused, the same rule decides.
TEST(SafetyPolicy, APathThroughTheLinkToTheHomeIsJudgedWhereItLeads) {
    const testing::TemporaryFolder folder;
    std::filesystem::create_directories(folder.path() / "var/home/ann");
    // The link's target is relative, so it is resolved from the folder that holds the link and
    // stays within the temporary folder.
    std::filesystem::create_directory_symlink("var/home", folder.path() / "home");
    // Resolved first, so that `real` holds no link even if the temporary folder is itself reached
    // through one.
    const std::string real = platform::resolvedPath(folder / "var/home/ann");
    const std::string linked = folder / "home/ann";
    // The home variable gets the linked spelling while the policy and the rules get the resolved
    // one. That is the mismatch under test, so it is set up before either is made.
    const testing::HomeVariable scope(linked.c_str());
    // A cache or data folder set for the test run could move these places away from ~/.cache and
    // ~/.local/share, which the cases below rely on.
    const testing::EnvironmentVariable noCache("XDG_CACHE_HOME", nullptr);
    const testing::EnvironmentVariable noData("XDG_DATA_HOME", nullptr);
    const SafetyPolicy policy(real, std::nullopt, real + "/.local/share/Kestrin");
    const RuleEngine rules(real);
    // The home itself is expected to be structural here, not outside the roots as in the table
    // above: the roots are left to their defaults this time.
    const struct {
        std::string below;
        std::optional<RefusalCode> code;
    } cases[] = {
        {"", RefusalCode::structuralDirectory},
        {"/Documents", RefusalCode::structuralDirectory},
        {"/.local/share/Kestrin/Quarantine", RefusalCode::ownData},
        {"/.local/share", RefusalCode::structuralDirectory},
        {"/.cache/pip", std::nullopt},
        {"/Downloads/f.txt", std::nullopt},
    };
    // Both spellings are held to the expected code and not only to each other, so agreeing on a
    // wrong answer does not pass.
    for (const auto& [below, code] : cases) {
        EXPECT_EQ(codeOf(policy, linked + below), code) << below;
        EXPECT_EQ(codeOf(policy, real + below), code) << below;
        EXPECT_EQ(rules.classify(linked + below).ruleID, rules.classify(real + below).ruleID)
            << below;
    }
    EXPECT_EQ(rules.classify(linked + "/.cache/pip").ruleID,
              rules.classify(real + "/.cache/pip").ruleID);
    // Two unset ids would also compare equal, so this makes sure that a rule really decided.
    EXPECT_TRUE(rules.classify(real + "/.cache/pip").ruleID.has_value());
    // Still a normal form only: the spelling is no way around it.
    EXPECT_EQ(codeOf(policy, linked + "/Downloads/"), RefusalCode::invalidPath);
}

} // namespace
} // namespace orvane
