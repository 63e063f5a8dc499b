/*
 * Checks how cleanup candidates from one software maker gain hints about that maker's total
 * footprint. The helpers build candidates and an ownership graph in memory, so the paths need not
 * exist on disk. The annotating tests pass a candidate list through VendorAnnotation::annotate,
 * which edits it in place, and then look at the hints after the seeded one. The remaining tests
 * check the steps beneath it: reading a maker from an identifier, assigning a candidate to a maker
 * and choosing the spelling shown.
 */
#include "OrvaneStorage/Evidence/VendorAnnotation.hpp"
#include "OrvaneStorage/Planner/VendorLabel.hpp"
#include "PlannerTestSupport.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

const std::string home = "/home/ann";

// Proposal and evidence must name the same path, so the evidence copies it from the proposal after
// the move. The seeded hint lets a test tell what annotation appended from what was already there.
ModelCandidate candidate(std::string path, std::string kind, std::int64_t allocated,
                         std::optional<std::string> ownerApp = std::nullopt) {
    ModelCandidate result;
    result.proposal.path = std::move(path);
    result.proposal.size.allocated = allocated;
    result.evidence.path = result.proposal.path;
    result.evidence.kind = std::move(kind);
    result.evidence.ownerApp = std::move(ownerApp);
    result.evidence.hints = {"first fact"};
    return result;
}

InstalledApp app(std::string bundleID, std::string name, bool isSystem = false) {
    InstalledApp result = testing::plannerApp(std::move(bundleID), std::move(name));
    result.isSystem = isSystem;
    return result;
}

// Starts from the empty graph, so the installed apps are the only ownership facts a test supplies.
OwnershipGraph graphOf(std::vector<InstalledApp> apps) {
    OwnershipGraph graph = OwnershipGraph::empty();
    graph.apps = std::move(apps);
    return graph;
}

// Skips the seeded hint. The list must hold at least that one entry, because stepping past the
// start of an empty vector is undefined.
std::vector<std::string> addedSignals(const ModelCandidate& annotated) {
    return {annotated.evidence.hints.begin() + 1, annotated.evidence.hints.end()};
}

TEST(VendorAnnotationTest, ReadsTheMakerOfTeamPrefixedAndGroupIdentifiers) {
    // A team prefix, a "group." prefix or both may stand before the reversed domain, and the maker
    // is the part after "com". Without a leading domain part, as in "acme.tool", there is no
    // maker. Apple's own identifiers and the two-letter "ab" give none either.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"com.acme.Editor.plist", "acme"},      {"group.com.acme.shared", "acme"},
        {"ABCDE12345.com.acme.helper", "acme"}, {"ABCDE12345.group.com.acme.shared", "acme"},
        {"ABCDE12345.acme.tool", std::nullopt}, {"com.apple.Safari", std::nullopt},
        {"com.ab.tool", std::nullopt},          {"acme.tool", std::nullopt},
    };
    for (const auto& [identifier, vendor] : cases) {
        EXPECT_EQ(VendorLabel::fromIdentifier(identifier), vendor) << identifier;
    }
}

TEST(VendorAnnotationTest, TwoItemsOfAnInstalledVendorCarryTheirFootprint) {
    std::vector<ModelCandidate> candidates{
        candidate(home + "/.config/com.acme.Editor", "dir", 3'000'000),
        candidate(home + "/Downloads/report.pdf", "file", 9'000'000),
        candidate(home + "/.cache/com.acme.Editor", "dir", 2'500'000),
    };
    // The unrelated app comes first, so taking the first app in the graph would fail. Two apps
    // match the vendor and the hint names the first of them, Acme Editor.
    const auto graph = graphOf({app("org.kde.kate", "Kate"), app("com.acme.editor", "Acme Editor"),
                                app("com.acme.viewer", "Acme Viewer")});
    VendorAnnotation::annotate(candidates, &graph, home);

    // The sizes add up in decimal units: 3,000,000 + 2,500,000 = 5,500,000 bytes, written 5.50 MB.
    // The places are the two parent folders, .config and .cache.
    const std::vector<std::string> expected{
        "vendor footprint: Acme, 2 items in 2 places, 5.50 MB in total",
        "an app of this vendor is installed: Acme Editor"};
    EXPECT_EQ(addedSignals(candidates[0]), expected);
    EXPECT_EQ(addedSignals(candidates[2]), expected);
    EXPECT_EQ(candidates[1].evidence.hints, std::vector<std::string>{"first fact"});
}

TEST(VendorAnnotationTest, NestedItemsAreCountedOnceAndEqualPathsTwice) {
    struct Case {
        std::vector<std::pair<std::string, std::int64_t>> items;
        std::string footprint;
    };
    // In the first case the inner 4,000,000 bytes already lie within the outer 10,000,000, so the
    // total stays 10.0 MB although both items are counted. In the last, -9,000 + 2,000 is negative
    // and shows as 0 B; raising each size to zero first would have given 2.00 KB.
    const Case cases[] = {
        {{{home + "/.local/share/Acme", 10'000'000},
          {home + "/.local/share/Acme/cache", 4'000'000}},
         "vendor footprint: Acme, 2 items in 2 places, 10.0 MB in total"},
        // Two proposals for one path do not hide each other.
        {{{"/srv/com.acme.data", 1'000}, {"/srv/com.acme.data", 2'000}},
         "vendor footprint: Acme, 2 items in 1 places, 3.00 KB in total"},
        // "/" holds everything else.
        {{{"/", 7'000}, {"/com.acme.data", 2'000}},
         "vendor footprint: Acme, 2 items in 1 places, 7.00 KB in total"},
        {{{"/srv/Acme", -9'000}, {"/srv/acme-data", 2'000}},
         "vendor footprint: Acme, 2 items in 1 places, 0 B in total"},
    };
    for (const auto& entry : cases) {
        std::vector<ModelCandidate> candidates;
        for (const auto& [path, bytes] : entry.items) {
            // The owning app gives each item its vendor, which "/" could not get from its own
            // name.
            candidates.push_back(candidate(path, "dir", bytes, "com.acme.editor"));
        }
        // Without a graph no installed app is known, so the second hint says that none is
        // installed.
        VendorAnnotation::annotate(candidates, nullptr, home);
        for (const auto& annotated : candidates) {
            EXPECT_EQ(
                addedSignals(annotated),
                (std::vector<std::string>{entry.footprint, "no app of this vendor is installed"}))
                << entry.footprint;
        }
    }
}

TEST(VendorAnnotationTest, ASingleItemOfAVendorGetsNothing) {
    std::vector<ModelCandidate> candidates{
        candidate(home + "/.config/com.acme.Editor", "dir", 1'000),
        candidate(home + "/.config/org.other.Tool", "dir", 1'000),
    };
    // Comparing whole candidates also catches a change outside the hints. The two items belong to
    // different vendors, so neither vendor reaches two.
    const auto before = candidates;
    const auto graph = graphOf({app("com.acme.editor", "Acme Editor")});
    VendorAnnotation::annotate(candidates, &graph, home);
    EXPECT_EQ(candidates, before);
}

TEST(VendorAnnotationTest, SystemApplicationsNeverCountAsTheVendorsApp) {
    std::vector<ModelCandidate> candidates{
        candidate(home + "/.config/org.gnome.Maps", "dir", 1'000),
        candidate(home + "/.cache/org.gnome.Maps", "dir", 1'000),
    };
    // One app matches the items' identifier exactly and is still passed over, because it is marked
    // as a system app.
    const auto graph =
        graphOf({app("org.gnome.Maps", "Maps", true), app("org.gnome.Weather", "Weather", true)});
    VendorAnnotation::annotate(candidates, &graph, home);
    EXPECT_EQ(candidates[0].evidence.hints.back(), "no app of this vendor is installed");
}

// With no graph, "acme" can be learned only from the identifiers of the file set and the snapshot.
// That lets the two plainly named folders join the vendor, yet the teachers get no hint and their
// sizes stay out: 2,000 + 1,000 = 3.00 KB, without the 50,000.
TEST(VendorAnnotationTest, GroupsAndSnapshotsOnlyTeachTheirNames) {
    std::vector<ModelCandidate> candidates{
        candidate(home + "/.local/share/com.acme.chat", "file set", 50'000),
        candidate("/.snapshot/com.acme.backup-1", "snapshot", 0),
        candidate(home + "/.config/acme-sync", "dir", 2'000),
        candidate(home + "/.cache/Acme_Cache", "dir", 1'000),
    };
    VendorAnnotation::annotate(candidates, nullptr, home);
    EXPECT_EQ(candidates[0].evidence.hints.size(), 1U);
    EXPECT_EQ(candidates[1].evidence.hints.size(), 1U);
    EXPECT_EQ(candidates[2].evidence.hints[1],
              "vendor footprint: Acme, 2 items in 2 places, 3.00 KB in total");
    EXPECT_EQ(candidates[3].evidence.hints[1], candidates[2].evidence.hints[1]);
}

TEST(VendorAnnotationTest, AFolderJoinsAVendorKnownFromAnInstalledApp) {
    const auto graph = graphOf({app("com.acme.editor", "Acme Editor")});
    const std::set<std::string, std::less<>> known{"acme"};
    struct Case {
        std::string path;
        std::string kind;
        std::optional<std::string> ownerApp;
        std::optional<std::string> vendor;
    };
    // A known vendor must be followed by a separator, so "acme-sync" matches and "acmesync" does
    // not. An identifier in the path wins over the owning app, which decides only for a name like
    // "data". Single files count in autostart and systemd folders but not in Downloads, even when
    // named by an identifier.
    const Case cases[] = {
        {home + "/.config/acme-sync", "dir", std::nullopt, "acme"},
        {home + "/.config/Acme Data", "dir", std::nullopt, "acme"},
        {home + "/.config/acmesync", "dir", std::nullopt, std::nullopt},
        {home + "/.config/data", "dir", "io.other.data", "other"},
        {home + "/.config/com.third.tool", "bundle", "io.other.data", "third"},
        {home + "/Downloads/acme-setup.zip", "file", std::nullopt, std::nullopt},
        {home + "/Downloads/com.acme.setup.zip", "file", std::nullopt, std::nullopt},
        {home + "/.config/autostart/com.acme.sync.plist", "file", std::nullopt, "acme"},
        {home + "/.config/systemd/user/acme-sync.service", "file", std::nullopt, "acme"},
        {home + "/.config/autostart/com.acme.tray.desktop", "file", std::nullopt, "acme"},
        {home + "/.local/share/com.acme.chat", "file set", std::nullopt, std::nullopt},
        {"/.snapshot/com.acme.x", "snapshot", std::nullopt, std::nullopt},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(
            VendorAnnotation::vendorOf(candidate(entry.path, entry.kind, 1, entry.ownerApp), known),
            entry.vendor)
            << entry.path;
    }
}

TEST(VendorAnnotationTest, WritesTheVendorAsItsItemsSpellIt) {
    // A name that is exactly the vendor wins over a longer one, so "acme" beats "ACME-tools". Next
    // comes the spelling of a prefix if it has capitals. Otherwise the vendor itself is
    // capitalised, with hyphens turned into spaces, and that must work for a non-ASCII first
    // letter too.
    const std::tuple<std::string, std::vector<std::string>, std::string> cases[] = {
        {"acme", {"com.acme.x", "Acme"}, "Acme"},
        {"acme", {"acme", "ACME-tools"}, "acme"},
        {"acme", {"com.acme.x", "ACME-tools"}, "ACME"},
        {"acme", {"com.acme.x", "acme-tools"}, "Acme"},
        {"big-vendor", {"com.big-vendor.x", "com.big-vendor.y"}, "Big Vendor"},
        {"bigvendor", {"com.bigvendor.x", "BigVendor_data"}, "BigVendor"},
        {"élan", {"com.élan.x"}, "Élan"},
    };
    for (const auto& [vendor, names, written] : cases) {
        EXPECT_EQ(VendorAnnotation::displayName(vendor, names), written) << vendor;
    }
}

} // namespace
} // namespace orvane
