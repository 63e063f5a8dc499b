#include "RescanTestSupport.hpp"

#include <filesystem>
#include <gtest/gtest.h>

namespace orvane {
namespace {

using testing::freshWalkRows;
using testing::indexedRows;
using testing::ScanFixture;
using testing::walkedScanner;

constexpr std::int64_t minimum = 5000;

std::vector<std::string> markPaths(const StorageIndex& index) {
    std::vector<std::string> paths;
    for (const DirtyMark& mark : index.dirtyPaths()) {
        paths.push_back(mark.path);
    }
    return paths;
}

// A folder's mark stands for its new subfolders too: when their walk does not get written,
// the mark stays, so a later pass finds them; once written, it goes.
TEST(StorageRescanFaults, AFolderMarkGoesOnlyOnceItsNewSubfoldersAreWritten) {
    ScanFixture f;
    f.tree.makeFolder("folder");
    f.tree.writeFile("folder/file", 6000);
    const StorageScanner scanner = walkedScanner(f, minimum);
    f.tree.makeFolder("folder/new");
    f.tree.writeFile("folder/new/inner", 6000);
    f.index->markDirty(f.at("folder"), false, Date(1));

    f.db().execute("CREATE TEMP TRIGGER refuse BEFORE INSERT ON items WHEN NEW.path = '" +
                   f.at("folder/new") + "' BEGIN SELECT RAISE(FAIL, 'refused'); END");
    EXPECT_THROW(scanner.rescanDirectory(f.at("folder"), minimum), DatabaseError);
    EXPECT_EQ(markPaths(*f.index), std::vector<std::string>{f.at("folder")});
    EXPECT_FALSE(f.row("folder/new"));

    f.db().execute("DROP TRIGGER refuse");
    scanner.rescanDirectory(f.at("folder"), minimum);
    EXPECT_TRUE(markPaths(*f.index).empty());
    EXPECT_EQ(indexedRows(f.db()), freshWalkRows(f, minimum));
}

} // namespace
} // namespace orvane
