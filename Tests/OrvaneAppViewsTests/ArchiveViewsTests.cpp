/*
 * Exercises archiving at two levels: plain functions that turn archive state into the sentences a
 * user reads, and real Qt widgets driven by button clicks against files on disk. The widget tests
 * share a fixture that packs a small folder and lets pending work and queued events run out.
 * Results reach the widgets that way, so these tests follow one cycle: act, settle, rebuild the
 * view, then read its labels and buttons. The outcome is checked on disk as well as on screen.
 */
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Model/Jobs/ArchiveDocument.hpp"
#include "OrvaneApp/Model/Jobs/JobsModel.hpp"
#include "OrvaneApp/Views/Archive/ArchiveJobView.hpp"
#include "OrvaneApp/Views/Archive/ArchiveWindowText.hpp"
#include "OrvaneApp/Views/Archive/ArchiveWindowView.hpp"
#include "OrvaneApp/Views/Archive/ArchiveWindows.hpp"
#include "OrvaneAppModelTests/StorageModelSupport.hpp"
#include "OrvaneStorage/Archive/ArchiveCreation.hpp"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <fstream>
#include <gtest/gtest.h>

namespace orvane {
namespace {

using testing::StorageModelTest;

// One state is changed step by step, so each expectation depends on the assignments above it;
// moving a line changes what the later ones see.
TEST(ArchiveWindowText, JobHeadingsLinesAndBars) {
    ArchiveState state;
    EXPECT_EQ(archiveJobTitle(state), "Archive");
    state.working = true;
    state.current = "Photos";
    state.count = 1;
    EXPECT_EQ(archiveJobTitle(state), "Archiving “Photos”");
    state.count = 5;
    // The index counts from zero: 2 is shown as the third of 5. With a count of 1 the position is
    // left out.
    state.index = 2;
    EXPECT_EQ(archiveJobTitle(state), "Archiving “Photos” (3 of 5)");
    EXPECT_EQ(archiveJobDetail(state), "Starting…");
    state.phase = ZrkArchive::Phase::writing;
    EXPECT_EQ(archiveJobDetail(state), "Packing…");
    // No total is set yet, so there is nothing to divide by and the fraction stays empty instead
    // of becoming 0.
    EXPECT_FALSE(archiveJobFraction(state).has_value());
    state.total = 4'000'000;
    // A negative amount done is shown as 0 B rather than with a minus sign.
    state.done = -5;
    EXPECT_EQ(archiveJobDetail(state), "Packing 0 B of 4.00 MB");
    state.done = 1'000'000;
    EXPECT_DOUBLE_EQ(*archiveJobFraction(state), 0.25);
    state.phase = ZrkArchive::Phase::checking;
    EXPECT_EQ(archiveJobDetail(state), "Checking 1.00 MB of 4.00 MB against the original");
    // Done and total still hold 1,000,000 and 4,000,000 here, so it is the phase that empties the
    // fraction.
    state.phase = ZrkArchive::Phase::scanning;
    EXPECT_FALSE(archiveJobFraction(state).has_value()) << "scanning is indeterminate";
    state.phase = ZrkArchive::Phase::removing;
    EXPECT_EQ(archiveJobDetail(state), "Removing the original…");
}

TEST(ArchiveWindowText, DocumentSummaryOriginGuidanceAndConflicts) {
    ZrkArchive::Manifest manifest;
    manifest.root = "Trip";
    manifest.isFolder = true;
    manifest.files = 1000;
    manifest.folders = 1;
    manifest.bytes = 1000;
    manifest.originalPath = "/home/me/Pictures/Trip";
    // Packing 1,000 bytes into 995 saves 0.5%, which appears as 1%.
    EXPECT_EQ(archiveSummary(manifest, 995),
              "1,000 files in 1 folder, 1.00 KB packed into 995 B (1% smaller)");
    // For a single file the counts are ignored: files is still 1000, yet the text says 1 file.
    // Equal sizes drop the percentage.
    manifest.isFolder = false;
    EXPECT_EQ(archiveSummary(manifest, 1000), "1 file, 1.00 KB packed into 1.00 KB");
    EXPECT_EQ(archiveOrigin(manifest, "3/14/26", "/home/me"),
              "Archived 3/14/26 from ~/Pictures/Trip");
    // A path inside the home folder is shortened with ~, but the home folder itself keeps its full
    // path.
    manifest.originalPath = "/home/me";
    EXPECT_EQ(archiveOrigin(manifest, "d", "/home/me"), "Archived d from /home/me");
    EXPECT_EQ(archiveGuidance(std::nullopt, 1, 2'000'000, "Trip"),
              "1 item selected, 2.00 MB. They are extracted next to the archive, into “Trip”.");
    EXPECT_EQ(archiveGuidance(std::nullopt, 0, 0, "Trip"),
              "Select files or folders to extract only those; the archive stays. Extract all puts "
              "“Trip” back and deletes the archive.");
    // A message passed first replaces the guidance, even with 3 items selected.
    EXPECT_EQ(archiveGuidance("Stopped.", 3, 0, "Trip"), "Stopped.");
    EXPECT_EQ(extractionProgress(ZrkArchive::Phase::extracting, 0, 0),
              "Putting the files in place…");
    EXPECT_EQ(extractionProgress(ZrkArchive::Phase::extracting, 1'200'000'000, 3'400'000'000),
              "Extracting 1.20 GB of 3.40 GB");
    // Amounts are given here, yet the writing phase gets the same text as an extraction whose
    // total is 0.
    EXPECT_EQ(extractionProgress(ZrkArchive::Phase::writing, 1, 3), "Putting the files in place…");

    ZrkArchive::Prepared prepared;
    prepared.manifest.root = "Trip";
    // Five conflicts are one more than the message names: f0 to f3 are listed without their
    // “Trip/” prefix, and f4 becomes the “1 more”.
    for (int i = 0; i < 5; ++i) {
        prepared.conflicts.push_back({"Trip/f" + std::to_string(i), "the file there is different"});
    }
    EXPECT_EQ(conflictTitle(1), "A different file with this name is already there");
    EXPECT_EQ(conflictTitle(5), "5 different files with these names are already there");
    EXPECT_EQ(conflictMessage(prepared),
              "Next to the archive, in “Trip”: “f0” (the file there is different), “f1” (the file "
              "there is different), “f2” (the file there is different), “f3” (the file there is "
              "different) and 1 more. Replace them with the archived copies, or keep the ones "
              "there? Everything else is extracted either way.");
}

class ArchiveViews : public StorageModelTest {
protected:
    // A folder "Docs" with two files and a subfolder, packed into Docs.zrk beside it.
    std::string packDocs() {
        const auto docs = home() / "Docs";
        std::filesystem::create_directories(docs / "inner");
        std::ofstream(docs / "a.txt") << std::string(20000, 'a');
        std::ofstream(docs / "inner" / "b.txt") << "bee";
        return ZrkArchive::create(docs.string(), home().string(), nullptr, {}, "test").archive;
    }
    // Runs two rounds, since events handled in the first may start work that the second has to
    // finish, and that work may queue events of its own.
    void settle() {
        finish();
        QCoreApplication::processEvents();
        finish();
        QCoreApplication::processEvents();
    }
    // Walks the tree depth first, rows under collapsed parents included, and returns the first
    // item whose first column matches, or null. The tree keeps ownership of the item.
    static QTreeWidgetItem* itemNamed(QTreeWidget& table, const QString& name) {
        for (QTreeWidgetItemIterator it(&table); *it != nullptr; ++it) {
            if ((*it)->text(0) == name) {
                return *it;
            }
        }
        return nullptr;
    }
};

TEST_F(ArchiveViews, ExtractsSelectedEntriesIntoAConflictAndResolvesIt) {
    const auto archive = packDocs();
    ASSERT_FALSE(archive.empty());
    openedModel();
    ArchiveDocument document(archive, &model());
    ArchiveWindowView view(
        document, home().string(), [] {}, [](const std::string&) {});
    view.resize(820, 580);
    view.show();
    // This rebuild comes before settling on purpose of order: the title is expected at once, while
    // the summary is read after the pending work has run.
    view.rebuild();
    EXPECT_EQ(view.titleLabel().text(), QStringLiteral("Docs.zrk"));
    settle();
    view.rebuild();
    // The two folders are Docs itself and inner.
    EXPECT_TRUE(view.summaryLabel().text().startsWith(QStringLiteral("2 files in 2 folders, ")))
        << view.summaryLabel().text().toStdString();
    ASSERT_NE(view.extractSelectedButton(), nullptr);
    EXPECT_FALSE(view.extractSelectedButton()->isEnabled());

    // Selecting in the outline selects in the document.
    view.table().expandAll();
    auto* file = itemNamed(view.table(), QStringLiteral("a.txt"));
    auto* inner = itemNamed(view.table(), QStringLiteral("inner"));
    ASSERT_NE(file, nullptr);
    ASSERT_NE(inner, nullptr);
    file->setSelected(true);
    inner->setSelected(true);
    // Paths start at the archive's root folder. Selecting inner adds that one entry and not the
    // b.txt below it, hence 2 items in the guidance.
    EXPECT_EQ(document.selection(), (std::set<std::string>{"Docs/a.txt", "Docs/inner"}));
    view.rebuild();
    EXPECT_EQ(view.guidanceLabel()->text().left(17), QStringLiteral("2 items selected,"));

    // Something else stands where the file goes: extracting asks what to do.
    std::filesystem::create_directories(home() / "Docs");
    std::ofstream(home() / "Docs" / "a.txt") << "different";
    ASSERT_TRUE(view.extractSelectedButton()->isEnabled());
    // Just a.txt clashes. The Docs folder that already exists is not counted as a conflict, as the
    // singular title shows.
    view.extractSelectedButton()->click();
    settle();
    view.rebuild();
    ASSERT_NE(view.conflictDialog(), nullptr);
    EXPECT_EQ(view.conflictDialog()->text(),
              QStringLiteral("A different file with this name is already there"));
    auto* keep = view.conflictDialog()->findChild<QAbstractButton*>(QStringLiteral("keep"));
    ASSERT_NE(keep, nullptr);
    EXPECT_EQ(view.conflictDialog()->defaultButton(), keep) << "Return never replaces";
    keep->click();
    settle();
    view.rebuild();
    ASSERT_TRUE(std::holds_alternative<ArchiveStage::Finished>(document.stage()));
    EXPECT_EQ(view.conflictDialog(), nullptr);
    // Keeping applies to the clashing file alone: a.txt retains the text written above, while
    // inner/b.txt is still extracted.
    std::ifstream kept(home() / "Docs" / "a.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "different");
    std::ifstream extracted(home() / "Docs" / "inner" / "b.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(extracted), {}), "bee");
    EXPECT_TRUE(std::filesystem::exists(archive)) << "a partial extraction keeps the archive";
    ASSERT_NE(view.messageLabel(), nullptr);
    ASSERT_NE(view.extractAllButton(), nullptr) << "more can be extracted";
}

TEST_F(ArchiveViews, OneWindowPerArchiveAndOneJobWindow) {
    const auto archive = packDocs();
    openedModel();
    ArchiveWindows windows(model(), [](const std::string&, const RevealTold&) {});
    windows.open(archive);
    const auto parent = std::filesystem::path(archive).parent_path();
    // This spelling passes through “.” and “..” back into the same folder, so comparing the raw
    // strings would open a second window.
    windows.open((parent / "." / ".." / parent.filename() / "Docs.zrk").string());
    EXPECT_EQ(windows.windows().size(), 1u) << "the same archive by another spelling";
    EXPECT_NE(windows.window(archive), nullptr);
    settle();
    // Closing takes the window off the list once events have run, so the test asks the list again
    // rather than holding the pointer.
    windows.window(archive)->close();
    settle();
    EXPECT_TRUE(windows.windows().empty());

    std::filesystem::create_directories(home() / "Old");
    std::ofstream(home() / "Old" / "notes.txt") << "notes";
    windows.archive({(home() / "Old").string()});
    ASSERT_NE(windows.jobWindow(), nullptr);
    // The job window stays after the job ends so that its result can be read; pressing Done is
    // what removes it. The view found here is a child of that window and must not be used after
    // the click.
    auto* view = windows.jobWindow()->findChild<ArchiveJobView*>();
    ASSERT_NE(view, nullptr);
    settle();
    view->rebuild();
    EXPECT_FALSE(model().jobs().archiveJob().working);
    ASSERT_NE(view->doneButton(), nullptr);
    EXPECT_TRUE(std::filesystem::exists(home() / "Old.zrk"));
    ASSERT_NE(view->revealButton(), nullptr) << "the new archive exists";
    view->doneButton()->click();
    settle();
    EXPECT_EQ(windows.jobWindow(), nullptr);
}

} // namespace
} // namespace orvane
