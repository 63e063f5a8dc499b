#include "StickInHome.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace orvane::testing {
namespace {

// exFAT takes no rename flags, and FAT through fusefat refuses to grow a file past its end.
using ArchiveOnFuseVolumeTest = StickInHome;

// Files whose zeros a writer that leaves holes would skip: within, at the end, and all.
const std::vector<std::pair<std::string, std::string>> photos{
    {"P/a.jpg", std::string(70000, 'a') + std::string(65536, '\0') + "tail"},
    {"P/ends-in-zeros.raw", std::string(5000, 'z') + std::string(12288, '\0')},
    {"P/sub/zeros.bin", std::string(8192, '\0')},
    {"P/sub/small.txt", "small"},
};

TEST_P(ArchiveOnFuseVolumeTest, AFolderAndAFileComeBackOutOfTheirArchives) {
    for (const auto& [path, contents] : photos) {
        session.writeFile(stick + "/" + path, contents);
    }
    session.writeFile(stick + "/notes.txt", std::string(3000, 'n') + std::string(4096, '\0'));
    for (const std::string item : {"P", "notes.txt"}) {
        const auto archived = session.run({"archive", stick + "/" + item, "--confirm"});
        ASSERT_EQ(archived.status, 0) << archived.out << archived.err;
        ASSERT_TRUE(archived.json()["problems"]->arrayValue()->empty()) << archived.out;
        const auto& entry = archived.json()["archived"]->arrayValue()->at(0);
        EXPECT_EQ(*entry["original_removed"]->boolValue(), true) << archived.out;
        EXPECT_TRUE(entry["problems"]->arrayValue()->empty()) << archived.out;
    }
    // Nothing of the runs' own is left: an open file removed on FUSE lingers as a hidden file
    // that would keep its folder.
    EXPECT_EQ(names(), (std::vector<std::string>{"P.zrk", "notes.txt.zrk"}));

    for (const std::string archive : {"P.zrk", "notes.txt.zrk"}) {
        const auto extracted =
            session.run({"archive", "extract", stick + "/" + archive, "--confirm"});
        ASSERT_EQ(extracted.status, 0) << extracted.out << extracted.err;
        EXPECT_EQ(extracted.json()["placed"]->arrayValue()->size(), 1U) << extracted.out;
        EXPECT_TRUE(extracted.json()["problems"]->arrayValue()->empty()) << extracted.out;
        EXPECT_EQ(*extracted.json()["archive_deleted"]->boolValue(), true) << extracted.out;
    }
    for (const auto& [path, contents] : photos) {
        EXPECT_EQ(KestrinSession::readFile(stick + "/" + path), contents) << path;
    }
    EXPECT_EQ(KestrinSession::readFile(stick + "/notes.txt"),
              std::string(3000, 'n') + std::string(4096, '\0'));
    EXPECT_EQ(names(), (std::vector<std::string>{"P", "notes.txt"}));
}

// Where nothing could be placed the run failed, and says so by its status.
TEST_P(ArchiveOnFuseVolumeTest, AnExtractionThatPlacedNothingFails) {
    session.writeFile(stick + "/P/a.txt", "archived");
    const auto archived = session.run({"archive", stick + "/P", "--confirm"});
    ASSERT_EQ(archived.status, 0) << archived.out << archived.err;
    // The name taken by a file: the archived folder cannot replace it.
    session.writeFile(stick + "/P", "a file in the way");

    const auto extracted =
        session.run({"archive", "extract", stick + "/P.zrk", "--replace", "--confirm"});
    EXPECT_EQ(extracted.status, 1) << extracted.out << extracted.err;
    EXPECT_TRUE(extracted.json()["placed"]->arrayValue()->empty()) << extracted.out;
    EXPECT_FALSE(extracted.json()["problems"]->arrayValue()->empty()) << extracted.out;
    EXPECT_EQ(KestrinSession::readFile(stick + "/P"), "a file in the way");
    EXPECT_TRUE(std::filesystem::exists(stick + "/P.zrk"));
}

INSTANTIATE_TEST_SUITE_P(Volumes, ArchiveOnFuseVolumeTest,
                         ::testing::Values(TestVolume::Kind::exfatFuse, TestVolume::Kind::fatFuse),
                         ::testing::PrintToStringParamName());

} // namespace
} // namespace orvane::testing
