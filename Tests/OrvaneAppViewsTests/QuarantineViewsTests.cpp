/*
 * Drives the quarantine screen with real clicks and key presses, then checks the model, the files
 * on disk and the texts shown. Several tests write files into the fixture's home, remove them
 * through the model and open the screen by choosing its section. Others inject state straight into
 * the model, such as system entries or a restore under way. Work runs in the background, so the
 * tests settle after an action before they look at its result. Rows and panels can be replaced
 * when the state changes, so they are fetched again after such a change.
 */
#include "OrvaneApp/Design/NoticeView.hpp"
#include "OrvaneApp/Design/PageHeader.hpp"
#include "OrvaneApp/Design/SearchField.hpp"
#include "OrvaneApp/Design/StyledButton.hpp"
#include "OrvaneApp/Design/Theme.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupRemovals.hpp"
#include "OrvaneApp/Model/Quarantine/QuarantineStateInjection.hpp"
#include "OrvaneApp/Model/Shell/ActionGateInjection.hpp"
#include "OrvaneApp/Model/Shell/AppModelServicesFactory.hpp"
#include "OrvaneApp/Model/Shell/OutcomeLog.hpp"
#include "OrvaneApp/Views/QtText.hpp"
#include "OrvaneApp/Views/Quarantine/ChangesList.hpp"
#include "OrvaneApp/Views/Quarantine/FoundItemsCard.hpp"
#include "OrvaneApp/Views/Quarantine/PurgeProgressCard.hpp"
#include "OrvaneApp/Views/Quarantine/QuarantinePanel.hpp"
#include "OrvaneApp/Views/Quarantine/QuarantineRow.hpp"
#include "OrvaneApp/Views/Quarantine/QuarantineView.hpp"
#include "OrvaneApp/Views/Quarantine/SystemQuarantineCard.hpp"
#include "OrvaneApp/Views/SegmentedPicker.hpp"
#include "OrvaneApp/Views/Shell/SectionView.hpp"
#include "Support/AppModelFixture.hpp"
#include "Support/BackgroundWork.hpp"
#include "Support/SteppedAnimations.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <fstream>
#include <gtest/gtest.h>
#include <set>

namespace orvane {
namespace {

using testing::AppModelFixture;
namespace fs = std::filesystem;

// The Quarantine screen over the real model and the real quarantine of a fixture home.
class QuarantineViews : public ::testing::Test {
protected:
    fs::path home() const { return fixture.folder.path() / "home"; }
    AppModel& model() { return fixture.model(); }

    // Creates missing parent folders and returns the full path as text, ready for removePaths and
    // for the later checks. Binary mode keeps the bytes exactly as given.
    std::string write(const std::string& relative, const std::string& bytes) const {
        const fs::path path = home() / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    // A file that cannot be opened reads as an empty string, so comparing the result with the
    // expected bytes also fails when the file never came back.
    static std::string read(const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }
    // Finished work may post events, and handling those may start more work, so one pass is not
    // enough. The loop is bounded at three rounds; a longer chain of work needs another call.
    static void settle() {
        for (int round = 0; round < 3; ++round) {
            testing::finishBackgroundWork();
            QCoreApplication::processEvents();
        }
    }
    // The fixed size keeps the layout the same from run to run. Settling afterwards lets work
    // started by showing the view finish before a test looks at it.
    static void show(QWidget& view) {
        view.resize(1200, 900);
        view.show();
        settle();
    }
    // Presses the confirming button of the dialog that is open.
    static void confirm(QMessageBox* dialog) {
        // A failed assertion in this helper leaves the helper only, and the calling test goes on.
        // The test's own checks after the call must therefore still show that the action took
        // place.
        ASSERT_NE(dialog, nullptr);
        // The button is found by its object name, so the words on it can change without touching
        // this helper.
        auto* button = dialog->findChild<QAbstractButton*>(QStringLiteral("confirm"));
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
    }
    // Matches on the accessible name, which for these rows is the item's name. Gives null when no
    // row matches, so callers assert before using it. The pointer belongs to the panel and must
    // not be kept across a rebuild.
    QuarantineRow* rowNamed(QuarantinePanel& panel, const std::string& name) {
        for (auto* row : panel.rows()) {
            if (row->accessibleName().toStdString() == name) {
                return row;
            }
        }
        return nullptr;
    }

    AppModelFixture fixture;
};

TEST_F(QuarantineViews, PutsBackAndDeletesThroughTheScreen) {
    // The two files differ in length and in fill byte, so the content of one cannot pass for that
    // of the other when it is read back.
    const std::string kept = write("Downloads/kept.bin", std::string(5000, 'k'));
    const std::string gone = write("Downloads/gone.bin", std::string(7000, 'g'));
    model().startStorage();
    settle();
    model().removals().removePaths({kept, gone}, "two files");
    settle();
    // Both halves of a removal are checked before the screen is built: the file has left its old
    // place, and the journal lists two items.
    ASSERT_FALSE(fs::exists(kept));
    ASSERT_EQ(model().quarantine().quarantine().size(), 2U);

    SectionView section(model());
    model().setSection(AppSection::quarantine);
    // The section view hands out a general widget; the cast gives null if choosing the section did
    // not bring up this screen.
    auto* view = qobject_cast<QuarantineView*>(section.screen());
    ASSERT_NE(view, nullptr);
    show(section);
    EXPECT_TRUE(view->header().subtitleLabel()->text().startsWith(QStringLiteral("2 items, ")));
    EXPECT_EQ(view->picker().segment(0)->text(), QStringLiteral("Removed 2"));
    ASSERT_NE(view->emptyButton(), nullptr);
    auto* emptyButton = qobject_cast<design::StyledButton*>(view->emptyButton());
    ASSERT_NE(emptyButton, nullptr);
    EXPECT_EQ(emptyButton->look().label, design::Theme::bad) << "it destroys, so it reads red";
    EXPECT_EQ(view->resultNotice(), nullptr)
        << "what was said before the screen opened is another screen's (Disk's removal)";
    auto* panel = view->panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->dayHeadings(), std::vector<QString>{QStringLiteral("Today")});
    EXPECT_FALSE(panel->searchShown()) << "fewer than nine items";
    EXPECT_TRUE(panel->systemCard().isHidden());

    auto* keptRow = rowNamed(*panel, "kept.bin");
    ASSERT_NE(keptRow, nullptr);
    // Just the end of the path is compared, because the part before it depends on where the
    // fixture's folder lies.
    EXPECT_TRUE(keptRow->content().path.ends_with("/Downloads/kept.bin"));
    QTest::mouseClick(keptRow->putBackButton(), Qt::LeftButton);
    ASSERT_NE(panel->dialog(), nullptr);
    EXPECT_EQ(panel->dialog()->text(), QStringLiteral("Put back \u201ckept.bin\u201d?"));
    // The dialog's label has its final width only after layout, so the measurement below has to
    // wait for this.
    settle();
    {
        // The sentence that names the place reads on one line, the path not broken in two.
        const auto* message =
            panel->dialog()->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
        ASSERT_NE(message, nullptr);
        const QString sentence = QStringLiteral("It goes back to ") + toQString(kept) + '.';
        EXPECT_TRUE(message->text().startsWith(sentence));
        // If the label were narrower than the sentence in its own font, the text would have to
        // wrap, and the path could be split.
        EXPECT_GE(message->width(), message->fontMetrics().horizontalAdvance(sentence));
    }
    // Nothing has been restored up to here; the click on the row just opened the dialog, and
    // confirming it does the work.
    confirm(panel->dialog());
    EXPECT_EQ(read(kept), std::string(5000, 'k')) << "the bytes came back";
    ASSERT_NE(view->resultNotice(), nullptr) << "the put back's outcome shows until dismissed";
    ASSERT_EQ(model().quarantine().quarantine().size(), 1U);

    // The put back changed the list, so the panel is asked for again instead of trusting the
    // pointer taken before it.
    panel = view->panel();
    auto* goneRow = rowNamed(*panel, "gone.bin");
    ASSERT_NE(goneRow, nullptr);
    EXPECT_EQ(goneRow->deleteButton()->accessibleName(),
              QStringLiteral("Delete gone.bin for good"));
    // Deleting takes the same route of row button, dialog and confirmation, but ends with the
    // original place still empty and no item left in the model.
    QTest::mouseClick(goneRow->deleteButton(), Qt::LeftButton);
    ASSERT_NE(panel->dialog(), nullptr);
    EXPECT_EQ(panel->dialog()->text(), QStringLiteral("Delete \u201cgone.bin\u201d for good?"));
    confirm(panel->dialog());
    EXPECT_TRUE(model().quarantine().quarantine().empty());
    EXPECT_FALSE(fs::exists(gone));
    EXPECT_EQ(view->header().subtitleLabel()->text(),
              QStringLiteral("Empty. What you delete waits here first, so you can put it back."));
    // With nothing left to empty the view has no such button and returns null, so callers must
    // check for it.
    EXPECT_EQ(view->emptyButton(), nullptr);
    ASSERT_NE(view->panel()->emptyNotice(), nullptr);

    // Dismissing the outcome clears it.
    ASSERT_NE(view->resultNotice(), nullptr);
    // Outcomes are kept by area, so this clears the quarantine's message. The notice follows the
    // model and goes once the change has settled.
    model().outcomes().dismiss(ActionArea::quarantine);
    settle();
    EXPECT_EQ(view->resultNotice(), nullptr);

    // The list of all changes shows what happened.
    QTest::mouseClick(view->picker().segment(1), Qt::LeftButton);
    settle();
    ASSERT_NE(view->changes(), nullptr);
    const auto sentences = view->changes()->sentences();
    EXPECT_FALSE(sentences.empty());
    EXPECT_EQ(view->changes()->dayHeadings(), std::vector<QString>{QStringLiteral("Today")});
    // A search without a hit must quote the typed text in a notice, so an empty result is not
    // mistaken for an empty history.
    view->changes()->searchField().setText(QStringLiteral("zzz-nothing"));
    settle();
    ASSERT_NE(view->changes()->notice(), nullptr);
    EXPECT_EQ(view->changes()->notice()->titleLabel()->text(),
              QStringLiteral("Nothing matches \u201czzz-nothing\u201d"));
}

// Without its main database the screen must not call a quarantine with items in it empty.
TEST_F(QuarantineViews, AJournalThatCouldNotBeReadSaysWhereTheItemsAre) {
    const fs::path quarantine = fixture.paths.quarantine();
    // The folder is laid out by hand with one file in it, so there is something on disk that no
    // journal speaks of.
    fs::create_directories(quarantine / "20261217-000000");
    std::ofstream(quarantine / "20261217-000000" / "report.txt") << "the report";
    // A file filled with one repeated byte has no valid SQLite header and cannot be opened as a
    // database. A file of zero bytes, used in the next test, behaves differently: SQLite takes it
    // for a new database.
    std::ofstream(fixture.paths.database(), std::ios::trunc) << std::string(8192, '\x5a');
    // Built as the application builds it, which then runs on a database in memory.
    AppModel unread(makeAppModelServices(fixture.setup()), fixture.clock);
    // This is the precondition of the whole test. Without a startup error the screen would show
    // its ordinary empty state and the checks below would say nothing about an unread journal.
    ASSERT_TRUE(unread.startupError().has_value());
    unread.startStorage();
    settle();

    SectionView section(unread);
    unread.setSection(AppSection::quarantine);
    auto* view = qobject_cast<QuarantineView*>(section.screen());
    ASSERT_NE(view, nullptr);
    show(section);
    auto* notice = view->panel()->emptyNotice();
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->titleLabel()->text(),
              QStringLiteral("The quarantine's journal could not be read"));
    // The message has to name the folder itself, since the screen cannot list the items and the
    // user needs a place to look.
    EXPECT_TRUE(
        notice->messageLabel()->text().contains(QString::fromStdString(quarantine.string())))
        << notice->messageLabel()->text().toStdString();
    // Nothing says "Empty." above the warning: what the quarantine holds is not known.
    const QString subtitle = view->header().subtitleLabel()->text();
    EXPECT_FALSE(subtitle.startsWith(QStringLiteral("Empty"))) << subtitle.toStdString();
    EXPECT_TRUE(subtitle.contains(QStringLiteral("could not be read"))) << subtitle.toStdString();
}

// A main database emptied to no bytes (a crash or a full disk) must not hide what the
// quarantine folder holds: the screen lists it and puts it back, never saying "Nothing".
TEST_F(QuarantineViews, AnEmptiedDatabaseStillShowsAndPutsBackTheQuarantinedItems) {
    const std::string first = write("Downloads/first.bin", std::string(5000, 'f'));
    const std::string second = write("Downloads/second.bin", std::string(7000, 's'));
    model().startStorage();
    settle();
    model().removals().removePaths({first, second}, "two files");
    settle();
    ASSERT_EQ(model().quarantine().quarantine().size(), 2U);
    // The model must let go of the database before its files are changed underneath it. The call
    // to model() further down then starts over on the emptied file.
    fixture.releaseModel();
    // SQLite can hold committed rows in the "-wal" file that are not yet in the main one. Left in
    // place, it could bring journal rows back, so both side files go before the main file is cut.
    // Removing one that does not exist is no error.
    for (const char* suffix : {"-wal", "-shm"}) {
        fs::remove(fixture.paths.database().string() + suffix);
    }
    fs::resize_file(fixture.paths.database(), 0);

    model().startStorage();
    settle();
    // The two lists are separate: the journal's list is empty, while the two items show up among
    // those found in the folder.
    EXPECT_TRUE(model().quarantine().quarantine().empty());
    ASSERT_EQ(model().quarantine().foundInQuarantine().size(), 2U);

    SectionView section(model());
    model().setSection(AppSection::quarantine);
    auto* view = qobject_cast<QuarantineView*>(section.screen());
    ASSERT_NE(view, nullptr);
    show(section);
    const QString subtitle = view->header().subtitleLabel()->text();
    EXPECT_TRUE(subtitle.startsWith(QStringLiteral("2 items, "))) << subtitle.toStdString();
    EXPECT_TRUE(
        subtitle.contains(QStringLiteral("found in the quarantine folder, not in its journal")))
        << subtitle.toStdString();
    auto* panel = view->panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->emptyNotice(), nullptr) << "never \"Nothing\" while items are there";
    // The card is part of the panel even when it has nothing to show, and its hidden state tells
    // the two cases apart. That is why it comes as a reference and needs no null check.
    FoundItemsCard& card = panel->foundCard();
    EXPECT_FALSE(card.isHidden());
    ASSERT_EQ(card.rows().size(), 2U);

    // Each row puts its item back where it came from.
    for (QWidget* row : card.rows()) {
        auto* back = row->findChild<QAbstractButton*>(QStringLiteral("foundPutBack"));
        ASSERT_NE(back, nullptr);
        // A row offers a second button besides the plain put back, and both must be there before
        // either is used.
        EXPECT_NE(row->findChild<QAbstractButton*>(QStringLiteral("foundPutBackIn")), nullptr);
    }
    QTest::mouseClick(
        card.rows().front()->findChild<QAbstractButton*>(QStringLiteral("foundPutBack")),
        Qt::LeftButton);
    settle();
    ASSERT_EQ(model().quarantine().foundInQuarantine().size(), 1U);
    // The first item has left the card, so its rows are asked for again and the front one is now
    // the other item. The test does not depend on which of the two came first.
    QTest::mouseClick(panel->foundCard().rows().front()->findChild<QAbstractButton*>(
                          QStringLiteral("foundPutBack")),
                      Qt::LeftButton);
    settle();
    // Both files are compared with their own bytes, which also shows that neither was put back
    // under the other's name.
    EXPECT_EQ(read(first), std::string(5000, 'f'));
    EXPECT_EQ(read(second), std::string(7000, 's'));
    EXPECT_TRUE(model().quarantine().foundInQuarantine().empty());
    EXPECT_TRUE(view->panel()->foundCard().isHidden());
}

TEST_F(QuarantineViews, ATabRequestOpensAllChangesOnce) {
    // The request is set before the view is built, because the view takes it up while being
    // constructed: the tab is already 1 with no settling in between. Taking it also clears it, so
    // it cannot open the same tab a second time.
    model().setTabRequest(TabRequest{AppSection::quarantine, 1});
    QuarantineView view(model());
    EXPECT_EQ(view.tab(), 1);
    EXPECT_NE(view.changes(), nullptr);
    EXPECT_FALSE(model().tabRequest().has_value());

    // This request names another section, so the view starts on tab 0 and leaves it in the model
    // for the screen it is meant for.
    model().setTabRequest(TabRequest{AppSection::apps, 1});
    QuarantineView other(model());
    EXPECT_EQ(other.tab(), 0);
    EXPECT_TRUE(model().tabRequest().has_value()) << "another section's request stays";
}

// Return, pressed out of habit, deletes nothing for good: every such confirmation cancels.
TEST_F(QuarantineViews, ReturnInAConfirmationToDeleteForGoodCancels) {
    const std::string first = write("Downloads/first.bin", std::string(5000, 'f'));
    const std::string second = write("Downloads/second.bin", std::string(7000, 's'));
    model().startStorage();
    settle();
    model().removals().removePaths({first, second}, "two files");
    settle();
    SectionView section(model());
    model().setSection(AppSection::quarantine);
    auto* view = qobject_cast<QuarantineView*>(section.screen());
    ASSERT_NE(view, nullptr);
    show(section);
    // After the screen has read the (here empty) system quarantine.
    SystemData::QuarantinedEntry entry;
    entry.stamp = "20260102-030405";
    entry.original = "/var/log/a.log";
    entry.bytes = 1'000'000;
    // The entry is injected because a real one would have to come from the system's own files,
    // outside the fixture's home.
    inject(model().quarantine()).setSystemQuarantine({entry});
    settle();
    // The default button is what Return presses in a message box, so its name is checked first and
    // the key is then really pressed. The second argument names the dialog in a failure, since
    // three of them share this code.
    const auto pressReturn = [](QMessageBox* dialog, const char* which) {
        ASSERT_NE(dialog, nullptr) << which;
        ASSERT_NE(dialog->defaultButton(), nullptr) << which;
        EXPECT_EQ(dialog->defaultButton()->objectName(), QStringLiteral("cancel")) << which;
        QTest::keyClick(dialog, Qt::Key_Return);
        settle();
    };

    // The three confirmations have different owners: the view holds the one for emptying, the
    // panel the one for a single item, and the system card its own. Each must be asked for at its
    // owner.
    QTest::mouseClick(view->emptyButton(), Qt::LeftButton);
    pressReturn(view->dialog(), "empty the quarantine");
    auto* panel = view->panel();
    auto* row = rowNamed(*panel, "first.bin");
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row->deleteButton(), Qt::LeftButton);
    pressReturn(panel->dialog(), "delete one item for good");
    auto& card = panel->systemCard();
    ASSERT_FALSE(card.rows().empty());
    QTest::mouseClick(card.rows()[0]->findChild<QAbstractButton*>(QStringLiteral("systemDelete")),
                      Qt::LeftButton);
    pressReturn(card.dialog(), "delete a system item");

    // Unchanged counts, two items and one system entry, show that none of the three dialogs went
    // ahead.
    EXPECT_EQ(model().quarantine().quarantine().size(), 2U);
    EXPECT_EQ(model().quarantine().systemQuarantine().size(), 1U);
}

TEST_F(QuarantineViews, TheSystemCardListsLargestFirstAndAsksBeforeDeleting) {
    auto entry = [](std::string original, std::int64_t bytes) {
        SystemData::QuarantinedEntry made;
        made.stamp = "20260102-030405";
        made.original = std::move(original);
        made.bytes = bytes;
        return made;
    };
    // Given as 1, 5 and 3 billion bytes, the entries must appear as a.log, c, b.log, so neither
    // the given order nor its reverse would pass.
    inject(model().quarantine())
        .setSystemQuarantine({entry("/var/log/b.log", 1'000'000'000),
                              entry("/var/log/a.log", 5'000'000'000),
                              entry("/var/cache/c", 3'000'000'000)});
    // The panel is built after the injection and without the surrounding screen, so it starts with
    // the three entries and no user items.
    QuarantinePanel panel(model());
    show(panel);
    auto& card = panel.systemCard();
    EXPECT_FALSE(card.isHidden());
    EXPECT_FALSE(panel.listCardShown()) << "the system card speaks alone";
    ASSERT_EQ(card.entries().size(), 3U);
    EXPECT_EQ(card.entries()[0].original, "/var/log/a.log");
    EXPECT_EQ(card.entries()[2].original, "/var/log/b.log");
    EXPECT_TRUE(card.summaryText().startsWith(QStringLiteral("3 system items, ")));

    auto* remove = card.rows()[0]->findChild<QAbstractButton*>(QStringLiteral("systemDelete"));
    ASSERT_NE(remove, nullptr);
    QTest::mouseClick(remove, Qt::LeftButton);
    ASSERT_NE(card.dialog(), nullptr);
    EXPECT_EQ(card.dialog()->text(), QStringLiteral("Permanently delete a.log?"));
    // Rejecting closes the dialog without deleting, so the first row is still a.log when its
    // restore button is pressed next.
    card.dialog()->reject();
    settle();

    // Restoring asks nothing of its own: this model has no helper, and says so.
    auto* restore = card.rows()[0]->findChild<QAbstractButton*>(QStringLiteral("systemRestore"));
    ASSERT_NE(restore, nullptr);
    QTest::mouseClick(restore, Qt::LeftButton);
    settle();
    // The click leads straight to an outcome with no dialog in between. A failure is reported in
    // the quarantine's area and names the full original path along with the reason.
    EXPECT_EQ(model().outcomes().messageOf(ActionArea::quarantine),
              "Could not restore /var/log/a.log: The System Data helper is missing from this "
              "build.");
}

// Where the desktop animates, a row eases into its busy dimming and out again, and a rebuild
// in between carries the fade on; elsewhere the row takes its new state at once.
TEST_F(QuarantineViews, BusyRowsEaseTheirDimmingWhereTheDesktopAnimates) {
    // The effect setting belongs to the whole application, so it would leak into later tests. The
    // destructor puts it back even when an assertion leaves the test early; the old value is read
    // when the object is made, before the first change.
    struct EffectsRestored {
        bool was = QApplication::isEffectEnabled(Qt::UI_General);
        ~EffectsRestored() { QApplication::setEffectEnabled(Qt::UI_General, was); }
    } restored;
    // Fades advance by the steps given below and not by real time, which makes the values halfway
    // through exact enough to compare.
    testing::SteppedAnimations animations;
    QuarantinedItem item;
    item.id = 7;
    item.title = "report.pdf";
    item.originalPath = "/home/u/report.pdf";
    item.allocatedSize = 4096;
    item.quarantinedAt = fixture.clock.now();
    inject(model().quarantine()).setQuarantine({item});
    QuarantinePanel panel(model());
    // Marks item 7 as being restored, or clears it, together with the gate that says work is going
    // on, and settles once both are set. It returns the row as it is afterwards, because the
    // change may have replaced the one held before.
    const auto busy = [&](bool on) {
        inject(model().quarantine())
            .setRestoring(on ? std::set<std::int64_t>{7} : std::set<std::int64_t>{});
        inject(model().actionGate()).setWorking(on);
        settle();
        EXPECT_EQ(panel.rows().size(), 1U);
        return panel.rows().front();
    };
    constexpr int duration = QuarantineRow::fadeMilliseconds;
    constexpr double dimmed = 0.45;

    // With effects off the row must jump to its final opacity in both directions and never start
    // the animation.
    QApplication::setEffectEnabled(Qt::UI_General, false);
    QuarantineRow* row = busy(true);
    EXPECT_DOUBLE_EQ(row->partsOpacity(), dimmed);
    EXPECT_EQ(row->fadeAnimation().state(), QAbstractAnimation::Stopped);
    row = busy(false);
    EXPECT_DOUBLE_EQ(row->partsOpacity(), 1.0);
    EXPECT_EQ(row->fadeAnimation().state(), QAbstractAnimation::Stopped);

    QApplication::setEffectEnabled(Qt::UI_General, true);
    // From here the same switch runs as a fade: the row is still at full opacity right after the
    // change, and the animation is running.
    row = busy(true);
    ASSERT_EQ(row->fadeAnimation().state(), QAbstractAnimation::Running);
    EXPECT_EQ(row->fadeAnimation().duration(), duration);
    EXPECT_DOUBLE_EQ(row->partsOpacity(), 1.0) << "it starts undimmed";
    animations.step(duration / 2);
    const double halfway = row->partsOpacity();
    // A linear fade would stand at 1 - 0.55 / 2 = 0.725 after half the time. An ease-out is ahead
    // of that, so the value must lie below 0.725 but still above the final 0.45.
    EXPECT_LT(halfway, 1 - (1 - dimmed) / 2) << "an ease-out covers most of the way early";
    EXPECT_GT(halfway, dimmed);
    // A rebuild in mid-fade makes a new row, which has to take over the opacity and the time left.
    // The second half step then ends the fade; a restarted fade would still be running.
    panel.rebuild();
    row = panel.rows().front();
    EXPECT_DOUBLE_EQ(row->partsOpacity(), halfway) << "the new row goes on where the old one was";
    animations.step(duration / 2);
    EXPECT_DOUBLE_EQ(row->partsOpacity(), dimmed);
    EXPECT_EQ(row->fadeAnimation().state(), QAbstractAnimation::Stopped);
    // Once the fade is over, another rebuild must not replay it, or the row would flash bright
    // with each refresh.
    panel.rebuild();
    EXPECT_DOUBLE_EQ(panel.rows().front()->partsOpacity(), dimmed) << "a rested row stays rested";

    // Brightening starts at 0.45, where the row rests, and a full duration takes it back to 1.
    row = busy(false);
    EXPECT_DOUBLE_EQ(row->partsOpacity(), dimmed) << "it brightens from where it was";
    animations.step(duration);
    EXPECT_DOUBLE_EQ(row->partsOpacity(), 1.0);
    EXPECT_EQ(row->fadeAnimation().state(), QAbstractAnimation::Stopped);
}

TEST_F(QuarantineViews, ThePurgeCardFollowsTheProgress) {
    QuarantinedItem item;
    item.id = 4;
    item.title = "Big folder";
    item.originalPath = "/home/u/Big folder";
    // The progress carries just the id of the current item; its title is found in the model's
    // list, so the item has to be there.
    inject(model().quarantine()).setQuarantine({item});
    // Starts with two items and 3,000 bytes in total. One item of 1,000 bytes is then set as done
    // and the current one as 2,000, so the headline counts 1 + 1 = 2 of 2.
    PurgeProgress progress = PurgeProgress::starting(2, 3'000, fixture.clock.now());
    progress.done = 1;
    progress.doneBytes = 1'000;
    progress.current = 4;
    progress.currentBytes = 2'000;
    progress.currentSince = fixture.clock.now();
    PurgeProgressCard card(model(), progress);
    EXPECT_EQ(card.headline(), QStringLiteral("Deleting for good: 2 of 2"));
    EXPECT_TRUE(card.nowLine().startsWith(QStringLiteral("Now: Big folder (")));
    // The clock has not moved since the item was begun, so zero seconds have passed and the line
    // leaves out the time.
    EXPECT_FALSE(card.nowLine().contains(QStringLiteral("so far")));
    // Five seconds is where the elapsed time first appears. The test moves the fixture's clock and
    // calls tick itself, so no real time has to pass.
    fixture.clock.advance(5);
    card.tick();
    EXPECT_TRUE(card.nowLine().contains(QStringLiteral(" \u00b7 5 s so far")));
}

} // namespace
} // namespace orvane
