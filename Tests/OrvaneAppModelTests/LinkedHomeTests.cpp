#include "OrvaneApp/Model/Cleanup/CleanupRemovals.hpp"
#include "OrvaneApp/Model/Quarantine/QuarantineModel.hpp"
#include "OrvaneApp/Model/Shell/OutcomeLog.hpp"
#include "OrvaneCore/Database/Database.hpp"
#include "RemovalModelSupport.hpp"
#include "Support/HomeVariable.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>

namespace orvane::testing {
namespace {

// A home reached through a link, as "/home → var/home" gives it (Fedora Silverblue, or an
// administrator's link to a larger disk), HOME naming the link, and the data folder reached
// through a link too. The model works in the resolved folders, so a removal and its put-back
// go through, while links below the home are still refused.
class LinkedHome : public RemovalModelTest {
protected:
    void SetUp() override {
        const auto root = fixture.folder.path();
        std::filesystem::create_directory_symlink("home", root / "linked");
        std::filesystem::create_directory_symlink("data", root / "linked-data");
        linked = (root / "linked").string();
        homeVariable.emplace(linked.c_str());
        fixture.adjustServices = [root](AppModelServices& services) {
            services.home = (root / "linked").string();
            services.paths = AppPaths(root / "linked-data" / "Kestrin");
        };
        writeFile("Downloads/f.txt", 10);
        openedModel();
    }

    // Moves the file to the quarantine as the Disk screen does, by its indexed (resolved) path.
    std::int64_t removed() {
        model().removals().removePaths({inHome("Downloads/f.txt")}, "f.txt");
        finish();
        EXPECT_EQ(quarantined().size(), 1u) << *model().outcomes().messageOf(ActionArea::disk);
        return quarantined().empty() ? -1 : quarantined().front().id;
    }

    void putBack(std::int64_t id) {
        model().quarantine().restore({id});
        finish();
    }

    std::string linked;
    std::optional<HomeVariable> homeVariable;
};

TEST_F(LinkedHome, TheModelWorksInTheResolvedFolders) {
    EXPECT_EQ(model().paths().root, std::filesystem::canonical(fixture.paths.root));
    EXPECT_EQ(model().storage().executor->item(removed())->originalPath, inHome("Downloads/f.txt"));
}

TEST_F(LinkedHome, AnItemIsRemovedAndPutBack) {
    const std::int64_t id = removed();
    EXPECT_FALSE(existsInHome("Downloads/f.txt"));
    putBack(id);
    EXPECT_EQ(model().outcomes().messageOf(ActionArea::quarantine), "Restored 1 of 1 item.");
    EXPECT_FALSE(model().outcomes().failed(ActionArea::quarantine));
    EXPECT_TRUE(existsInHome("Downloads/f.txt"));
}

// As an item removed while the home was known only by its link's spelling.
TEST_F(LinkedHome, AnItemJournalledThroughTheLinkIsPutBack) {
    const std::int64_t id = removed();
    Database::open(fixture.paths.database())
        ->execute("UPDATE q_items SET original = ? WHERE id = ?",
                  {SQLValue(linked + "/Downloads/f.txt"), SQLValue(id)});
    putBack(id);
    EXPECT_EQ(model().outcomes().messageOf(ActionArea::quarantine), "Restored 1 of 1 item.");
    EXPECT_TRUE(existsInHome("Downloads/f.txt"));
}

TEST_F(LinkedHome, ALinkBelowTheHomeIsStillRefused) {
    std::filesystem::create_directory_symlink("Downloads", home() / "Elsewhere");
    model().removals().removePaths({inHome("Elsewhere/f.txt")}, "f.txt");
    finish();
    EXPECT_TRUE(quarantined().empty());
    EXPECT_TRUE(model().outcomes().failed(ActionArea::disk));
    EXPECT_EQ(model().outcomes().of(ActionArea::disk)->kind, OutcomeKind::notDone);
    EXPECT_TRUE(existsInHome("Downloads/f.txt"));
}

// The only item cannot go back: the outcome is a failure of which nothing was done, and its
// line says in words which folder on the way stopped it.
TEST_F(LinkedHome, APutBackStoppedByALinkOnTheWaySaysWhichFolder) {
    const std::int64_t id = removed();
    std::filesystem::rename(home() / "Downloads", home() / "Moved");
    std::filesystem::create_directory_symlink("Moved", home() / "Downloads");
    putBack(id);
    EXPECT_EQ(model().outcomes().messageOf(ActionArea::quarantine), "Restored 0 of 1 item.");
    EXPECT_TRUE(model().outcomes().failed(ActionArea::quarantine));
    EXPECT_EQ(model().outcomes().of(ActionArea::quarantine)->kind, OutcomeKind::notDone);
    EXPECT_EQ(model().outcomes().detailsOf(ActionArea::quarantine),
              std::vector<std::string>{
                  "Could not restore item " + std::to_string(id) +
                  ": The way back to “~/Downloads/f.txt” passes “~/Downloads”, which is a "
                  "symbolic link: Kestrin never follows one there, so the item stays in the "
                  "quarantine."});
    EXPECT_FALSE(std::filesystem::exists(home() / "Moved" / "f.txt"));
}

} // namespace
} // namespace orvane::testing
