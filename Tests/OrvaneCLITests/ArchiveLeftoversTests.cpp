#include "KestrinSession.hpp"
#include "OrvaneStorage/Archive/ArchiveCreation.hpp"
#include "OrvaneStorage/Archive/ArchiveExtraction.hpp"
#include "OrvaneStorage/Archive/ArchiveWork.hpp"
#include "OrvaneStorage/Archive/ArchiveWorkRegister.hpp"
#include "Support/KilledArchiveRun.hpp"

#include <functional>
#include <gtest/gtest.h>

namespace orvane::testing {
namespace {

namespace Zrk = ZrkArchive;

// A run killed part-way, as the tool would have started it: its folder noted first.
void killedAt(const KestrinSession& session, const std::string& folder, Zrk::Phase phase,
              const std::function<void(const Zrk::Progress&)>& run) {
    std::filesystem::create_directories(session.dataFolder());
    orvane::testing::killedAt(phase, [&](const Zrk::Progress& progress) {
        Zrk::ArchiveWorkRegister(session.dataFolder()).note(folder);
        run(progress);
    });
}

class ArchiveLeftoversTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"project", "photos"}) {
            session.writeFile(documents + "/" + name + "/data.bin", std::string(300000, 'p'));
        }
    }

    void killArchiving(const std::string& name) {
        killedAt(session, documents, Zrk::Phase::writing, [&](const Zrk::Progress& progress) {
            Zrk::create(documents + "/" + name, session.home(), nullptr, {}, "1", nullptr,
                        progress);
        });
    }
    void killExtracting(const std::string& archive) const {
        killedAt(session, documents, Zrk::Phase::extracting, [&](const Zrk::Progress& progress) {
            Zrk::prepareExtraction(archive, std::nullopt, nullptr, progress);
        });
    }

    KestrinSession session;
    std::string documents = session.home() + "/Documents";
};

TEST_F(ArchiveLeftoversTest, TheStartUpRecoveryOfACommandRemovesWhatKilledRunsLeft) {
    // In folders of their own: a later run in the same folder would clear the earlier one.
    const std::string shelf = session.home() + "/Shelf";
    session.writeFile(shelf + "/kept/data.bin", std::string(300000, 's'));
    const std::string archive =
        Zrk::create(shelf + "/kept", session.home(), nullptr, {}, "1").archive;
    killedAt(session, shelf, Zrk::Phase::extracting, [&](const Zrk::Progress& progress) {
        Zrk::prepareExtraction(archive, std::nullopt, nullptr, progress);
    });
    killArchiving("project");
    ASSERT_EQ(workItems(documents).size(), 1U);
    ASSERT_EQ(workItems(shelf).size(), 1U);

    const auto status = session.run({"status"});
    EXPECT_EQ(status.status, 0) << status.out << status.err;
    EXPECT_TRUE(workItems(documents).empty());
    EXPECT_TRUE(workItems(shelf).empty());
    EXPECT_NE(status.err.find("Removed 2 unfinished archive files that a stopped run left "
                              "behind."),
              std::string::npos)
        << status.err;
    EXPECT_EQ(KestrinSession::readFile(documents + "/project/data.bin"),
              std::string(300000, 'p'));
}

// A run killed while the folder lay aside, the folder made anew before the next command: the
// command's start-up puts the old one back under a kept name and says so, for status as for
// a new archive of the same path.
TEST_F(ArchiveLeftoversTest, AFolderLeftAsideWhoseNameWasMadeAnewComesBackUnderAKeptName) {
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"status"},
          std::vector<std::string>{"archive", documents + "/project", "--confirm"}}) {
        const std::string project = documents + "/project";
        killedAt(session, documents, Zrk::Phase::checking, [&](const Zrk::Progress& progress) {
            Zrk::create(project, session.home(), nullptr, {}, "1", nullptr, progress);
        });
        ASSERT_FALSE(std::filesystem::exists(project)) << command.front();
        session.writeFile(project + "/new.txt", "made anew");
        const std::string kept = project + " (kept from an interrupted archive)";

        const auto run = session.run(command);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_NE(run.err.find("An archive of “" + project + "” was interrupted"),
                  std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find("is back as “" + kept + "”. Look through it"), std::string::npos)
            << run.err;
        EXPECT_EQ(KestrinSession::readFile(kept + "/data.bin"), std::string(300000, 'p'))
            << command.front();
        std::filesystem::remove_all(kept);
        std::filesystem::remove_all(project);
        std::filesystem::remove(project + ".zrk");
        session.writeFile(project + "/data.bin", std::string(300000, 'p'));
    }
}

TEST_F(ArchiveLeftoversTest, TheNextArchiveAndExtractionInTheFolderRemoveWhatKilledOnesLeft) {
    killArchiving("project");
    ASSERT_EQ(workItems(documents).size(), 1U);
    const auto archived = session.run({"archive", documents + "/photos", "--confirm"});
    ASSERT_EQ(archived.status, 0) << archived.out << archived.err;
    EXPECT_TRUE(workItems(documents).empty());

    killExtracting(documents + "/photos.zrk");
    ASSERT_EQ(workItems(documents).size(), 1U);
    const auto extracted =
        session.run({"archive", "extract", documents + "/photos.zrk", "--confirm"});
    ASSERT_EQ(extracted.status, 0) << extracted.out << extracted.err;
    EXPECT_TRUE(workItems(documents).empty());
    EXPECT_EQ(KestrinSession::readFile(documents + "/photos/data.bin"), std::string(300000, 'p'));
}

} // namespace
} // namespace orvane::testing
