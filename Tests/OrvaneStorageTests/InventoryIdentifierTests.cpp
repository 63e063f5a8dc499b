/*
 * Pins down how text becomes an application identity: which strings pass as bundle identifiers,
 * which applications a vendor folder name points to, and which identifier a container's metadata
 * holds. The tests call static functions of AppInventory, so no inventory is built. The first two
 * work on values in memory, and the last reads small files from a temporary folder.
 */
#include "InventoryTestSupport.hpp"
#include "OrvaneStorage/Inventory/AppInventory.hpp"
#include "Support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(LooksLikeBundleID, AcceptsOnlyDottedIdentifiersWithAKnownFirstLabel) {
    const std::string longest = "com." + std::string(116, 'a'); // 120 characters
    // The limit is 120 characters. Cutting the long text to 117 and adding three gives exactly 120
    // and passes, while adding two to the full 120 gives 122 and fails on length alone, since its
    // labels are otherwise fine.
    const struct {
        std::string text;
        bool expected;
    } cases[] = {
        {"com.example.App", true},
        {"group.com.example.shared", true},
        {"COM.Example.App", true},
        {"maccatalyst.com.example", true},
        {"io.x-y.z_1", true},
        {longest + ".b", false}, // 122 characters
        {longest.substr(0, 117) + ".bc", true},
        {"com." + std::string(117, 'a'), false}, // 121 characters
        {"com.example", false},
        {"example.com.app", false},
        {"com..example.app", false},
        {".com.example.app", false},
        {"com.example.app.", false},
        {"com.example.my app", false},
        {"com.exämple.app", false},
        {"com.example.app\xF0\x9F\x98\x80", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AppInventory::looksLikeBundleID(c.text), c.expected) << c.text;
    }
    // The Part's 49 and five desktop projects whose prefix many applications share.
    EXPECT_EQ(AppInventory::vendorStopWords().size(), 54u);
    EXPECT_TRUE(AppInventory::vendorStopWords().contains("gnome"));
}

TEST(VendorApps, MatchesTheFirstMakerWordAgainstWholeWordsOfNamesAndIdentifiers) {
    using testing::app;
    const std::vector<InstalledApp> apps{
        app("com.acme.paint", "Acme Paint"),      app("com.other.thing", "Acmepaint"),
        app("org.brains.x", "Something"),         app("com.jet.toolbox", "Toolbox"),
        app("net.example.ünïcode", "Café Crème"),
    };
    // Turns a missing result into an empty list, so cases that expect no match call vendorApps
    // directly to see that there is no value.
    const auto bundleIDs = [&](std::string_view folder) {
        std::vector<std::string> result;
        if (const auto found = AppInventory::vendorApps(folder, apps)) {
            for (const auto& match : *found) {
                result.push_back(match.bundleID);
            }
        }
        return result;
    };
    // Acmepaint does not match, because Acme is only part of a word there.
    EXPECT_EQ(bundleIDs("Acme"), std::vector<std::string>{"com.acme.paint"});
    EXPECT_EQ(bundleIDs("Acme Software"), std::vector<std::string>{"com.acme.paint"});
    EXPECT_EQ(bundleIDs("ACME-data"), std::vector<std::string>{"com.acme.paint"});
    // Every word here is passed over as too general, so nothing is left to search with.
    EXPECT_FALSE(AppInventory::vendorApps("App Data Cache", apps));
    // Jet is passed over and Brains becomes the deciding word. Toolbox is not tried after it, or
    // com.jet.toolbox would be found as well.
    EXPECT_EQ(bundleIDs("Jet Brains Toolbox"), std::vector<std::string>{"org.brains.x"});
    EXPECT_FALSE(AppInventory::vendorApps("Nobody", apps));
    EXPECT_FALSE(AppInventory::vendorApps("", apps));
    // Case is ignored beyond ASCII too: the capital É matches the é in Café Crème.
    EXPECT_EQ(bundleIDs("CAFÉ"), std::vector<std::string>{"net.example.ünïcode"});
}

TEST(ContainerIdentifier, ReadsTheMetadataIdentifierUnchanged) {
    testing::TemporaryFolder folder;
    const auto metadata = ".com.apple.containermanagerd.metadata.plist";
    testing::writePlist(folder.path() / "A" / metadata,
                        {testing::text("MCMMetadataIdentifier", "com.Example.Sandboxed")});
    testing::writePlist(folder.path() / "B" / metadata, {testing::text("Other", "x")});
    testing::writeText(folder.path() / "C" / metadata, "garbage");
    folder.makeFolder("D");
    EXPECT_EQ(AppInventory::containerIdentifier(folder / "A"), "com.Example.Sandboxed");
    // In turn: metadata without the key, metadata that does not parse, a folder without metadata,
    // and a folder that does not exist. Each gives no value instead of an error.
    for (const char* name : {"B", "C", "D", "missing"}) {
        EXPECT_FALSE(AppInventory::containerIdentifier(folder / name)) << name;
    }
}

} // namespace
} // namespace orvane
