/*
 * Scans a small Downloads tree and checks which rule the planner gives each file. Packages are
 * judged by extension and place, even with an empty application inventory. An AppImage is judged
 * against the OwnershipGraph passed with the call, so one planner can change its answer for a file
 * as the graph grows. The last test checks the file-name parsing by itself.
 */
#include "OrvaneStorage/Planner/DownloadedAppImage.hpp"
#include "PlannerTestSupport.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

using testing::plannerApp;

// Packages and installers of this system in the downloads are downloaded installers; other
// downloads stay the user's own.
TEST(DownloadedInstallers, PackagesInTheDownloadsAreInstallers) {
    testing::PlannerFixture f;
    struct Case {
        const char* file;
        const char* rule;
    };
    // The upper-case .RPM shows that case is ignored, and the nested .deb that the extension alone
    // is not enough: one folder further down it falls back to mac.downloads.
    const Case cases[] = {
        {"Downloads/code_1.90.0_amd64.deb", "mac.downloads-installers"},
        {"Downloads/google-chrome-stable.x86_64.RPM", "mac.downloads-installers"},
        {"Downloads/NVIDIA-Linux-x86_64-550.run", "mac.downloads-installers"},
        {"Downloads/org.gimp.GIMP.flatpakref", "mac.downloads-installers"},
        {"Downloads/tool.flatpak", "mac.downloads-installers"},
        {"Downloads/app_1.0_amd64.snap", "mac.downloads-installers"},
        {"Downloads/debian-12.iso", "mac.downloads-installers"},
        {"Downloads/report.pdf", "mac.downloads"},
        // Only directly in the downloads.
        {"Downloads/old/code_1.80.0_amd64.deb", "mac.downloads"},
    };
    for (const Case& c : cases) {
        f.file(c.file, 8192);
    }
    f.scanTree();
    const auto planner = f.planner();
    // The inventory is empty: packages must come out as installers with no known application to
    // compare them with.
    const OwnershipGraph graph;
    for (const Case& c : cases) {
        const auto proposal = planner.proposal(f.at(c.file), &graph, false);
        ASSERT_TRUE(proposal) << c.file;
        EXPECT_EQ(proposal->classification.ruleID, c.rule) << c.file;
        // The string_view makes this compare characters; two const char pointers would compare
        // addresses.
        if (std::string_view(c.rule) == "mac.downloads-installers") {
            EXPECT_EQ(proposal->title, "Downloaded installers") << c.file;
            EXPECT_EQ(proposal->classification.category, DataCategory::installer) << c.file;
            EXPECT_EQ(proposal->classification.risk, RiskLevel::medium) << c.file;
            EXPECT_EQ(proposal->classification.regeneration, RegenerationCost::redownload)
                << c.file;
            EXPECT_EQ(proposal->kind, ItemKind::file) << c.file;
        } else {
            EXPECT_EQ(proposal->classification.category, DataCategory::userDocument) << c.file;
        }
    }
    const auto installers = planner.proposals(&graph, 0, true, false, 100, {});
    std::size_t listed = 0;
    for (const auto& proposal : installers) {
        listed += proposal.classification.ruleID == "mac.downloads-installers" ? 1 : 0;
    }
    // Nine cases less the PDF and the nested package leave seven, so installers are listed one
    // proposal per file, not merged under their shared title.
    EXPECT_EQ(listed, 7U);
}

// An AppImage is an installer only beside an installed copy of its application; alone it may
// be the application itself, and the one an entry runs is.
TEST(DownloadedInstallers, AnAppImageIsAnInstallerOnlyBesideAnInstalledCopy) {
    testing::PlannerFixture f;
    f.file("Downloads/Obsidian-1.5.3.AppImage", 8192);
    f.file("Downloads/LM-Studio-0.2.31-x86_64.AppImage", 8192);
    f.file("Downloads/Zettlr.appimage", 8192);
    f.scanTree();
    const auto planner = f.planner();

    OwnershipGraph graph;
    // Installed as a Flatpak under a path other than the download, so the image in the downloads
    // is a second copy.
    InstalledApp obsidian = plannerApp("md.obsidian.Obsidian", "Obsidian");
    obsidian.installation = AppInstallation{AppInstallKind::flatpak, "md.obsidian.Obsidian",
                                            "/var/lib/flatpak/app/md.obsidian.Obsidian", false};
    InstalledApp zettlr = plannerApp("zettlr", "Zettlr");
    // Here the installation's path is the download itself: the application is in the inventory,
    // yet no copy exists besides this file.
    const std::string zettlrImage = f.at("Downloads/Zettlr.appimage");
    zettlr.installation =
        AppInstallation{AppInstallKind::program, "Zettlr.appimage", zettlrImage, false};
    graph.apps = {obsidian, zettlr};

    const auto beside = planner.proposal(f.at("Downloads/Obsidian-1.5.3.AppImage"), &graph, false);
    ASSERT_TRUE(beside);
    EXPECT_EQ(beside->classification.ruleID, "mac.downloads-installers");
    EXPECT_EQ(beside->title, "Downloaded installers");
    EXPECT_EQ(beside->classification.evidence.back().detail,
              "Obsidian is installed; this file is what it came from.");

    // The two are alone for different reasons: the first has no application in the graph, the
    // second has one whose installation is that same file.
    for (const char* alone :
         {"Downloads/LM-Studio-0.2.31-x86_64.AppImage", "Downloads/Zettlr.appimage"}) {
        const auto proposal = planner.proposal(f.at(alone), &graph, false);
        ASSERT_TRUE(proposal) << alone;
        EXPECT_EQ(proposal->classification.ruleID, "mac.downloads") << alone;
        EXPECT_EQ(proposal->title, "Downloads") << alone;
        EXPECT_EQ(proposal->classification.category, DataCategory::userDocument) << alone;
        EXPECT_EQ(proposal->classification.risk, RiskLevel::high) << alone;
        EXPECT_FALSE(proposal->autoSelectable) << alone;
        EXPECT_EQ(proposal->classification.evidence.back().detail,
                  "No other copy of this application is installed: it may be the application "
                  "itself, run from here.")
            << alone;
    }
    // Without the inventory nothing tells, so it stays the user's own.
    EXPECT_EQ(planner.proposal(f.at("Downloads/Obsidian-1.5.3.AppImage"), nullptr, false)
                  ->classification.ruleID,
              "mac.downloads");

    // This entry alone turns the image from the user's own file into an installer. Neither its id
    // nor its name is spelled as in the file name, so the match cannot rest on the raw text.
    graph.apps.push_back(plannerApp("lm-studio", "LM Studio"));
    EXPECT_EQ(planner.proposal(f.at("Downloads/LM-Studio-0.2.31-x86_64.AppImage"), &graph, false)
                  ->classification.ruleID,
              "mac.downloads-installers");
}

TEST(DownloadedInstallers, TheApplicationAnAppImageNames) {
    // The key is lower case and keeps no folder, separator, version, architecture or platform
    // word: LM-Studio-0.2.31-x86_64 gives lmstudio. A name that is only a version leaves an empty
    // key.
    const std::pair<const char*, const char*> cases[] = {
        {"Obsidian-1.5.3.AppImage", "obsidian"},
        {"LM-Studio-0.2.31-x86_64.AppImage", "lmstudio"},
        {"balenaEtcher-1.18.11-x64.AppImage", "balenaetcher"},
        {"nvim.appimage", "nvim"},
        {"Bitwarden_v2024.1.0_amd64.AppImage", "bitwarden"},
        {"/home/ann/Downloads/Kdenlive Linux.AppImage", "kdenlive"},
        {"1.0.AppImage", ""},
    };
    for (const auto& [name, key] : cases) {
        EXPECT_EQ(DownloadedAppImage::applicationKey(name), key) << name;
    }
    // The suffix counts in any case, but needs a name before it and must end the file name.
    EXPECT_TRUE(DownloadedAppImage::isAppImage("x.APPIMAGE"));
    EXPECT_FALSE(DownloadedAppImage::isAppImage(".AppImage"));
    EXPECT_FALSE(DownloadedAppImage::isAppImage("x.AppImage.zsync"));
}

} // namespace
} // namespace orvane
