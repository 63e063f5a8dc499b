/*
 * Drives the clean-up rows and the tools card as live Qt widgets and checks what they show and
 * offer as the model changes. A test builds a proposal, hands it to a widget, changes the shared
 * model through inject(), mutateStorage() or a real removal, and then reads the widget back
 * through its accessors. Checks for blocking programs and removals answer later, so finish() comes
 * between starting one and reading its result. Where the order of answers matters, work is sent to
 * the fixture's gated pool and let go by hand. Blocking programs are real child processes, so the
 * process numbers and stop buttons are tested against something that truly holds a file.
 */
#include "OrvaneApp/Design/ElidedLabel.hpp"
#include "OrvaneApp/Design/LineLimitedText.hpp"
#include "OrvaneApp/Design/Spinner.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupRemovalsInjection.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupStateInjection.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupToolsInjection.hpp"
#include "OrvaneApp/Model/Shell/ActionGateInjection.hpp"
#include "OrvaneApp/Views/Cleanup/BlockersLine.hpp"
#include "OrvaneApp/Views/Cleanup/ProposalRow.hpp"
#include "OrvaneApp/Views/Cleanup/ToolCleanupsCard.hpp"
#include "OrvaneApp/Views/Disk/FileActionButtons.hpp"
#include "OrvaneApp/Views/Disk/RowProblemLine.hpp"
#include "OrvaneAppModelTests/RemovalModelSupport.hpp"
#include "Platform/ChildProcess.hpp"
#include "Support/SleeperProcess.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMessageBox>
#include <QTest>
#include <QVBoxLayout>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {
namespace {

using testing::RemovalModelTest;

// The Clean up rows, their blockers line, the review sheet and the tools card over the real
// model, executor and quarantine of a fixture home.
class CleanupRowViews : public RemovalModelTest {
protected:
    // The files must exist before openedModel() runs. The held folder stands apart from the tool
    // folder, so a process that keeps data.bin open does not get in the way of removing a.bin or
    // b.bin.
    void SetUp() override {
        writeFile(".cache/tool/a.bin", 2 * mebibyte);
        writeFile(".cache/tool/b.bin", mebibyte);
        writeFile(".cache/held/data.bin", mebibyte);
        openedModel();
    }

    // The row's delete button while it can be pressed, else null.
    static QAbstractButton* enabledDelete(const ProposalRow& row) {
        // A busy row has no actions at all, so null is an ordinary answer here. Ask again after
        // each refresh instead of keeping the pointer.
        auto* actions = row.actions();
        if (actions == nullptr || actions->deleteButton() == nullptr ||
            !actions->deleteButton()->isEnabled()) {
            return nullptr;
        }
        return actions->deleteButton();
    }

    // A real process holding a file of `relative` open: a copy of sleep whose standard input
    // is that file, open from the moment the child exists.
    std::unique_ptr<platform::ChildProcess> holdOpen(const std::string& relative) {
        const auto program = testing::Sleeper::programIn(fixture.folder.path());
        // O_CLOEXEC keeps this descriptor from passing to a started program under its own number;
        // the child gets the file as its standard input alone.
        const int file = ::open(inHome(relative).c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_GE(file, 0);
        // The copy of sleep gets 600 seconds, far longer than a test needs, so the file stays held
        // until the test itself ends the process.
        auto child = std::make_unique<platform::ChildProcess>(
            program, std::vector<std::string>{"600"},
            platform::LaunchOptions{std::nullopt, platform::Redirection::fileDescriptor(file),
                                    platform::Redirection::nullDevice(),
                                    platform::Redirection::nullDevice(), false});
        ::close(file);
        // The test's own descriptor is closed by now, which leaves the child as the one holder.
        // Otherwise the test process would hold the file too, and the checks that expect exactly
        // one blocker could count it.
        return child;
    }

    // Starts a fresh check in the blockers lines on show by raising the model's counter by one;
    // the value itself carries no other meaning here.
    void raiseBlockerCheck() {
        inject(model().removals()).setBlockerCheck(model().removals().blockerCheck() + 1);
    }
};

// Two checks overlap and answer in the wrong order. The second sees the holder and answers first;
// the first looks after the holder has ended and answers last with nothing found. If the line took
// whichever answer came last, Delete would be enabled on an outdated check.
TEST_F(CleanupRowViews, AStaleBlockersAnswerArrivingLastNeverEnablesDelete) {
    auto proposal = proposalFor(".cache/held", "held");
    proposal.classification.risk = RiskLevel::safe;
    proposal.classification.category = DataCategory::cache;
    proposal.inUseBy = {"Holder App"}; // the rules found it in use
    auto holder = holdOpen(".cache/held/data.bin");

    // The first check waits behind a closed gate; the second runs at once.
    model().setStorageWorkPool(&held.pool);
    // Building the row starts its first check, so the gated pool has to be in place before this
    // line. Here held is the fixture's gate, not the proposal of the same name.
    ProposalRow row(model(), proposal);
    ASSERT_NE(row.blockersLine(), nullptr);
    BlockersLine& line = *row.blockersLine();
    EXPECT_FALSE(line.found().has_value()) << "checking: the line shows nothing yet";
    EXPECT_EQ(enabledDelete(row), nullptr);
    // Changing the pool affects only work started from now on; the first check stays queued behind
    // the gate.
    model().setStorageWorkPool(QThreadPool::globalInstance());
    raiseBlockerCheck();
    finish();
    // ASSERT is used wherever the next line dereferences the answer, as an empty optional must end
    // the test there.
    ASSERT_TRUE(line.found().has_value());
    ASSERT_EQ(line.found()->size(), 1u);
    EXPECT_EQ(line.found()->front().pid, holder->pid());
    EXPECT_EQ(line.stopButtons().size(), 1u);
    EXPECT_FALSE(model().removals().unblocked().contains("held"));

    // The holder ends; the first check now runs, finds nothing and answers last.
    holder.reset();
    // The gate opens only after the holder is gone. Opened earlier, the first check would find the
    // same process as the second, and the two answers could not be told apart.
    held.release();
    finish();
    row.refresh();
    EXPECT_FALSE(model().removals().unblocked().contains("held"))
        << "a stale answer never clears the item";
    EXPECT_EQ(line.found()->size(), 1u) << "the line still shows the latest answer";
    EXPECT_TRUE(row.state().blocked);
    EXPECT_EQ(enabledDelete(row), nullptr);

    // A fresh check finds nothing: now the item may go, and the line says so.
    raiseBlockerCheck();
    // This check is the newest one, so its empty result counts, unlike the equally empty stale one
    // before it.
    finish();
    row.refresh();
    EXPECT_TRUE(model().removals().unblocked().contains("held"));
    EXPECT_NE(line.clearLabel(), nullptr);
    // Compares addresses: the line must be the same widget, or the reference taken at the start of
    // the test would dangle.
    EXPECT_EQ(row.blockersLine(), &line) << "the line stays after clearing the item";
    EXPECT_NE(enabledDelete(row), nullptr);
}

// Covers both steps of stopping a program: the first click only opens a question, and a process
// already asked to stop is offered a forced stop instead.
TEST_F(CleanupRowViews, StoppingAHolderAsksFirstAndAStopRequestedTurnsIntoForce) {
    auto proposal = proposalFor(".cache/held", "held");
    proposal.inUseBy = {"Holder App"};
    auto holder = holdOpen(".cache/held/data.bin");
    ProposalRow row(model(), proposal);
    // The stop buttons come from the check's answer, so there is none to press until it has
    // arrived.
    finish();
    BlockersLine& line = *row.blockersLine();
    ASSERT_EQ(line.stopButtons().size(), 1u);
    EXPECT_EQ(line.stopButtons()[0]->text(), QStringLiteral("Stop"));

    // The buttons are fetched anew at each use, since the line may replace them when its state
    // changes.
    line.stopButtons()[0]->click();
    ASSERT_NE(line.confirmation(), nullptr);
    EXPECT_EQ(line.confirmation()->text(),
              QStringLiteral("Stop sleeper (process %1)?").arg(holder->pid()));
    // The question's buttons are found by object name, so renaming cancel or confirmStop in the
    // view makes this lookup return null.
    line.confirmation()->findChild<QAbstractButton*>(QStringLiteral("cancel"))->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(line.confirming().has_value());
    EXPECT_TRUE(holder->isRunning()) << "cancel stops nothing";
    EXPECT_TRUE(model().removals().stopRequested().empty());

    // A stop already asked for turns the button into a forced one.
    inject(model().removals()).setStopRequested({holder->pid()});
    // No event loop runs between the change and this line, so the line has to swap its buttons
    // while the model is reporting the change.
    ASSERT_EQ(line.stopButtons().size(), 1u);
    EXPECT_EQ(line.stopButtons()[0]->text(), QStringLiteral("Force stop"));
    EXPECT_EQ(line.stopButtons()[0]->toolTip(),
              QStringLiteral("Ends it at once, without letting it save."));
}

// A removal refused because a running program uses the item is no dead end: under the Clean
// up row, and under the problem line the Disk screen's rows and the category sheet show, the
// programs holding it are listed with their Stop buttons, though the item was not built as one
// in use; stopping the holder lets the next removal go through.
TEST_F(CleanupRowViews, ARemovalRefusedInUseOffersToStopWhatHoldsIt) {
    const std::string path = inHome(".cache/held");
    auto proposal = proposalFor(".cache/held", "held");
    // The proposal leaves inUseBy empty although the file is held. That gives a row without a
    // blockers line, which must gain one once the removal is refused.
    auto holder = holdOpen(".cache/held/data.bin");
    ProposalRow row(model(), proposal);
    finish();
    ASSERT_EQ(row.blockersLine(), nullptr) << "not built in use";

    // Goes through the real executor, which refuses because of the live process. The refusal is
    // recorded by path twice: as a held path and as a text for the row.
    model().removals().removePaths({path}, "held");
    finish();
    ASSERT_TRUE(model().removals().heldPaths().contains(path));
    ASSERT_TRUE(model().removals().rowProblems().contains(path));
    // Searching backwards from position 0 can match only at the very start, so 0 means the text
    // begins with these words, and any other text gives npos.
    EXPECT_EQ(model().removals().rowProblems().at(path).rfind("In use by ", 0), 0u)
        << model().removals().rowProblems().at(path);

    row.refresh();
    finish();
    // Each entry makes or finds its blockers line when called. The second keeps its widget in a
    // shared pointer because std::function needs a copyable callable, which a captured unique_ptr
    // would not be, and because the returned raw pointer must outlive the call.
    const struct {
        const char* row;
        std::function<BlockersLine*()> line;
    } rows[] = {
        {"a Clean up row", [&] { return row.blockersLine(); }},
        {"a Disk or category row's problem line",
         [&, line = std::make_shared<std::unique_ptr<RowProblemLine>>()]() {
             *line = std::make_unique<RowProblemLine>(model(), path, "held");
             // The new problem line starts its own check, and the loop below expects that check's
             // answer to be there already.
             finish();
             return (*line)->blockers();
         }},
    };
    for (const auto& shown : rows) {
        BlockersLine* line = shown.line();
        ASSERT_NE(line, nullptr) << shown.row;
        ASSERT_TRUE(line->found().has_value()) << shown.row;
        ASSERT_EQ(line->found()->size(), 1u) << shown.row;
        EXPECT_EQ(line->found()->front().pid, holder->pid()) << shown.row;
        EXPECT_EQ(line->stopButtons().size(), 1u) << shown.row;
    }

    // Stopping it from the Disk row's line ends the holder; the next removal goes through.
    RowProblemLine problem(model(), path, "held");
    // This line checks for itself too; its stop button exists once the answer is in.
    finish();
    ASSERT_NE(problem.blockers(), nullptr);
    ASSERT_EQ(problem.blockers()->stopButtons().size(), 1u);
    problem.blockers()->stopButtons()[0]->click();
    ASSERT_NE(problem.blockers()->confirmation(), nullptr);
    problem.blockers()
        ->confirmation()
        ->findChild<QAbstractButton*>(QStringLiteral("confirmStop"))
        ->click();
    // Waits for the process to be gone. Without this the second removal could start while the file
    // is still open and be refused like the first.
    holder->wait();
    model().removals().removePaths({path}, "held");
    finish();
    // A removal that goes through must clear both records of the refusal, or the row would keep
    // showing a problem for an item that is gone.
    EXPECT_FALSE(model().removals().heldPaths().contains(path));
    EXPECT_FALSE(model().removals().rowProblems().contains(path));
    EXPECT_TRUE(model().removals().isRemoved(path));
}

// Both items are rated safe and differ in autoSelectable: with it a click starts the removal,
// without it the click only emits needsConfirmation and leaves the model alone.
TEST_F(CleanupRowViews, DeleteGoesAtOnceOrAsksAndTheRowFollowsItsRemoval) {
    auto immediate = proposalFor(".cache/tool/a.bin", "a");
    immediate.classification.risk = RiskLevel::safe;
    immediate.autoSelectable = true;
    // The label turns this into one sentence: the colon becomes a comma, both parts start in lower
    // case, and "If removed:" goes in front.
    immediate.modelConsequence = "Nothing is lost: Caches are rebuilt";
    auto asking = proposalFor(".cache/tool/b.bin", "b");
    asking.classification.risk = RiskLevel::safe;

    ProposalRow askingRow(model(), asking);
    int asked = 0;
    QObject::connect(&askingRow, &ProposalRow::needsConfirmation, [&asked] { ++asked; });
    ASSERT_NE(enabledDelete(askingRow), nullptr);
    enabledDelete(askingRow)->click();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(model().removals().removing().empty()) << "nothing moves before the user confirms";

    // Ticked on its own, as the executor wants a plain file of no rule to be.
    inject(model().cleanup()).setIndividuallyConfirmed({"a"});
    ProposalRow row(model(), immediate);
    EXPECT_EQ(row.consequenceLabel().accessibleName(),
              QStringLiteral("If removed: nothing is lost, caches are rebuilt"));
    ASSERT_NE(enabledDelete(row), nullptr);
    enabledDelete(row)->click();
    // Read before finish(), while the removal is still under way. Once finish() has run, the busy
    // state would be over and could not be seen.
    row.refresh();
    EXPECT_TRUE(model().removals().removing().contains("a"));
    EXPECT_TRUE(row.state().busy());
    ASSERT_TRUE(row.busyText().has_value());
    EXPECT_EQ(*row.busyText(), "Moving to quarantine…");
    EXPECT_EQ(row.actions(), nullptr);
    EXPECT_FALSE(row.isEnabled()) << "a busy row takes no input";
    // Lets the move to quarantine complete; the file leaves its place and the row takes input
    // again.
    finish();
    row.refresh();
    EXPECT_FALSE(existsInHome(".cache/tool/a.bin"));
    EXPECT_FALSE(row.state().busy());
    EXPECT_TRUE(row.isEnabled());
}

// The blockers line belongs to the item's id. The same id with new contents must keep the line and
// its answer, since a check on every model change would repeat the work and, by recording its
// answer, cause yet another change.
TEST_F(CleanupRowViews, KeptRowsTakeFreshProposalsInPlaceWithoutCheckingAgain) {
    auto proposal = proposalFor(".cache/held", "held");
    proposal.inUseBy = {"Holder App"};
    proposal.nativeCommand = NativeCommandID::brewCleanup;
    proposal.size.certainty = ReclaimCertainty::likelyLower;
    // The proposal names a tool command but there is no runner to carry it out, so the link exists
    // and stays hidden.
    model().mutateStorage([](StorageServices& state) { state.native.reset(); });
    ProposalRow row(model(), proposal);
    finish();
    BlockersLine* line = row.blockersLine();
    ASSERT_NE(line, nullptr);
    ASSERT_TRUE(line->found().has_value());
    // isVisibleTo() tells whether the link would show if the row did. The row is never shown in
    // this test, so isVisible() would be false either way and prove nothing.
    EXPECT_FALSE(row.toolLink()->isVisibleTo(&row)) << "no runner, no tool link";

    // Neither a change of the state nor a fresh proposal of the same id starts a check: a
    // check would record its answer in the state when the pool lets it run.
    model().setStorageWorkPool(&held.pool);
    // Changes nothing in the state but still counts as a change, which the row must take without
    // starting a check.
    model().mutateStorage([](StorageServices&) {});
    proposal.title = "Held folder";
    row.setProposal(proposal);
    QCoreApplication::processEvents();
    EXPECT_EQ(row.blockersLine(), line);
    // Counting starts after the test's own change, so what it counts from here on can only come
    // from a check that should not have been started.
    int& changes = countStorageChanges();
    // A check started by mistake has been waiting behind the gate; now it runs and its recorded
    // answer would raise the count above 0.
    held.release();
    finish();
    EXPECT_EQ(changes, 0);
    model().setStorageWorkPool(QThreadPool::globalInstance());

    EXPECT_EQ(row.evidence(), nullptr);
    // The evidence is built on the first click and taken away on the second, so the pointer is
    // null while folded.
    row.evidenceLink().click();
    ASSERT_NE(row.evidence(), nullptr);
    EXPECT_EQ(row.evidenceLink().text(), QStringLiteral("Hide evidence"));
    auto* size = row.evidence()->findChild<design::TokenLabel*>(QStringLiteral("sizeLine"));
    ASSERT_NE(size, nullptr);
    EXPECT_TRUE(size->text().startsWith(QStringLiteral("On disk ")));
    row.evidenceLink().click();
    EXPECT_EQ(row.evidence(), nullptr);
    EXPECT_EQ(row.evidenceLink().text(), QStringLiteral("Why?"));
}

// A window that lays out one row at the top, as the list does.
ProposalRow* inWindow(QWidget& window, std::unique_ptr<ProposalRow> row) {
    // Given the window as parent, the layout is installed on it, and adding the row makes the
    // window the row's parent.
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(row.get());
    // The stretch takes the spare height, so the row keeps its own height instead of filling the
    // window.
    column->addStretch(1);
    // The window owns the row from here on and deletes it. Keeping it in the unique_ptr as well
    // would delete it twice.
    return row.release();
}

// What `row` draws in its window at a fixed size, its spinners (which turn with the clock)
// left out.
QImage drawn(ProposalRow& row, QWidget& window) {
    // Both drawings need the same size, as they are compared pixel by pixel.
    window.resize(900, 420);
    window.show();
    // processEvents() alone does not carry out deleteLater(), so widgets a reused row has dropped
    // are deleted here, before the layout settles and the row is drawn.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    for (auto* spinner : row.findChildren<design::Spinner*>()) {
        spinner->hide();
    }
    return row.grab().toImage();
}

TEST_F(CleanupRowViews, TheModelsWordsHoldThreeLinesTheGuardTwoAndThePathCopiesWhole) {
    // Twelve sentences are more than three lines can hold at a width of 700. Each ends in a space,
    // which is why the check on the full text trims it first.
    std::string longWords;
    for (int sentence = 0; sentence < 12; ++sentence) {
        longWords += "The tool writes these files again on its next run, so nothing of yours is "
                     "in them. ";
    }
    auto proposal = proposalFor(".cache/tool/a.bin", "a");
    proposal.modelReason = longWords;
    proposal.modelConsequence = "Nothing is lost: " + longWords;
    proposal.guardReason = "Holds " + longWords;
    proposal.displayPath = "~/.cache/tool/" + std::string(40, 'x') + "/a.bin";
    QWidget window;
    ProposalRow* row = inWindow(window, std::make_unique<ProposalRow>(model(), proposal));
    window.resize(700, 600);
    window.show();
    QCoreApplication::processEvents();

    struct Case {
        design::LineLimitedText& text;
        int lines;
    };
    // The reason and the consequence may take three lines, the guard's text two.
    for (const Case& testCase : {Case{row->reasonLabel(), 3}, Case{row->consequenceLabel(), 3},
                                 Case{row->guardLabel(), 2}}) {
        design::LineLimitedText& text = testCase.text;
        const std::string name = text.objectName().toStdString();
        EXPECT_EQ(text.shownLineCount(), testCase.lines) << name;
        EXPECT_TRUE(text.isTruncated()) << name;
        // Laid out at the height of its lines, and the whole text is still there to read.
        EXPECT_EQ(text.height(), text.heightForWidth(text.width())) << name;
        // Less than one line more than the limit: a text limited to 3 lines must stay under 4 line
        // spacings, which leaves room for margins but not for a further line.
        EXPECT_LT(text.height(), (testCase.lines + 1) * text.fontMetrics().lineSpacing()) << name;
        // The tooltip holds the whole text only while some of it is cut off; a text that fits has
        // an empty one.
        EXPECT_EQ(text.toolTip(), text.accessibleName()) << name;
        EXPECT_TRUE(text.accessibleName().trimmed().endsWith(QStringLiteral("in them."))) << name;
    }

    // Short words take the lines they need and no more.
    proposal.modelReason = "Old build output.";
    row->setProposal(proposal);
    QCoreApplication::processEvents();
    EXPECT_EQ(row->reasonLabel().shownLineCount(), 1);
    EXPECT_FALSE(row->reasonLabel().isTruncated());
    EXPECT_TRUE(row->reasonLabel().toolTip().isEmpty());

    // The path is selectable; a selection over its ellipsis copies the real path.
    design::ElidedLabel& path = row->pathLabel();
    EXPECT_TRUE(path.isSelectable());
    // Set by hand, past the layout, to make the path too narrow to show whole.
    path.resize(120, path.height());
    const QString shown = path.shownText();
    ASSERT_NE(shown, path.text()) << "the path must be elided here";
    // A double click selects across the ellipsis, and the selection must then stand for the full
    // path and not the shortened text on screen.
    QTest::mouseDClick(&path, Qt::LeftButton);
    EXPECT_EQ(path.selectedText(), QString::fromStdString(proposal.displayPath));
    QTest::keySequence(&path, QKeySequence::Copy);
    EXPECT_EQ(QApplication::clipboard()->text(), QString::fromStdString(proposal.displayPath));
    // A selection of the start alone copies that start.
    path.select(0, 3);
    EXPECT_EQ(path.selectedText(), shown.left(3));
}

// A row that moves to another id must drop all it had built for the old one. Each step compares it
// with a newly made row, by its parts and by its drawn picture, so a leftover widget, text or
// spacing shows up.
TEST_F(CleanupRowViews, ARowHandedAnotherItemShowsWhatARowMadeForItShows) {
    // Within this test the name hides the fixture's gate, so held means the proposal here.
    auto held = proposalFor(".cache/held", "held");
    held.inUseBy = {"Holder App"};
    held.modelReason = "Kept by an editor that is still open.";
    held.modelConsequence = "Nothing is lost: the editor fills it again";
    held.ownerName = "Editor";
    auto busy = proposalFor(".cache/tool/b.bin", "busy");
    busy.classification.risk = RiskLevel::safe;
    busy.guardReason = "Used by a running build.";
    auto plain = proposalFor(".cache/tool/a.bin", "plain");
    plain.classification.risk = RiskLevel::safe;
    plain.classification.category = DataCategory::cache;
    plain.autoSelectable = true;
    // Problems are recorded by path, while removals under way are recorded by id, as the next call
    // shows.
    inject(model().removals()).mutateRowProblems([&](std::map<std::string, std::string>& problems) {
        problems[held.path] = "Some of it could not be read.";
    });
    inject(model().removals()).setRemoving({"busy"});
    finish();

    // One row goes from item to item, unfolded and with a problem and a blockers line at
    // first; at every step it draws what a row made for the item draws.
    QWidget window;
    auto* row = inWindow(window, std::make_unique<ProposalRow>(model(), held));
    finish();
    ASSERT_NE(row->problemLine(), nullptr);
    ASSERT_NE(row->blockersLine(), nullptr);
    row->evidenceLink().click();
    ASSERT_NE(row->evidence(), nullptr);
    // The round ends with the item it began with. By then the first blockers line has been
    // dropped, so held needs a new line and a new check.
    for (const CleanupProposal* next : {&busy, &plain, &held}) {
        SCOPED_TRACE(next->id);
        row->setProposal(*next);
        finish();
        QWidget freshWindow;
        auto* fresh = inWindow(freshWindow, std::make_unique<ProposalRow>(model(), *next));
        finish();
        // The evidence was open for the previous item; it folds up with the change of id, and the
        // link's text goes back with it.
        EXPECT_FALSE(row->expanded());
        EXPECT_EQ(row->evidence(), nullptr);
        EXPECT_EQ(row->evidenceLink().text(), QStringLiteral("Why?"));
        EXPECT_EQ(row->state(), fresh->state());
        EXPECT_EQ(row->busyText(), fresh->busyText());
        EXPECT_EQ(row->badges(), fresh->badges());
        EXPECT_EQ(row->isEnabled(), fresh->isEnabled());
        // The two rows have separate widgets, so only their presence can be compared, not the
        // pointers.
        EXPECT_EQ(row->problemLine() != nullptr, fresh->problemLine() != nullptr);
        EXPECT_EQ(row->blockersLine() != nullptr, fresh->blockersLine() != nullptr);
        EXPECT_EQ(row->actions() != nullptr, fresh->actions() != nullptr);
        const QImage reused = drawn(*row, window);
        const QImage made = drawn(*fresh, freshWindow);
        // The pictures are written only when they differ, one pair for each item, so that a
        // failure can be looked at.
        if (reused != made) {
            reused.save(QString::fromStdString("/tmp/actual-reused-row-" + next->id + ".png"));
            made.save(QString::fromStdString("/tmp/actual-made-row-" + next->id + ".png"));
        }
        EXPECT_EQ(reused, made) << "see /tmp/actual-reused-row-" << next->id << ".png";
    }
    ASSERT_NE(row->blockersLine(), nullptr);
    EXPECT_EQ(row->blockersLine()->found().has_value(), true)
        << "the line made for the item checked again";
}

// Stands in small scripts for the real tools, which lets the card find installed tools whatever
// the machine has and shows whether one of them was run.
TEST_F(CleanupRowViews, TheToolsCardListsInstalledToolsAndOnlyHandsTheCommandOn) {
    model().mutateStorage([](StorageServices& state) { state.native.reset(); });
    ToolCleanupsCard empty(model());
    EXPECT_EQ(empty.card(), nullptr) << "no runner: nothing is shown";

    const auto tools = fixture.folder.path() / "tools";
    std::filesystem::create_directories(tools);
    // Each script adds its command line to this file, so the file exists only if a script has been
    // run.
    const auto calls = fixture.folder.path() / "calls";
    for (const char* tool : {"brew", "npm"}) {
        const auto script = tools / tool;
        // The temporary stream closes the file at the end of this statement, so the script is
        // fully written before it is made executable.
        std::ofstream(script) << "#!/bin/sh\necho \"$0 $*\" >> '" << calls.string() << "'\n";
        ::chmod(script.c_str(), 0755);
    }
    // The runner looks for tools in this one folder, which keeps tools installed on the machine
    // out of the list.
    NativeCommandRunner::Surroundings surroundings{ToolRunner({tools.string()}), DeveloperTools{},
                                                   SafeFS(), systemClock()};
    auto runner = std::make_shared<NativeCommandRunner>(model().audit(), home().string(),
                                                        std::nullopt, std::move(surroundings));
    model().mutateStorage([&runner](StorageServices& state) { state.native = runner; });
    // The total counts what is freed and leaves the store out: 1,000,000 bytes give "about 1.00
    // MB", where adding the 9,000,000 would give ten times as much.
    inject(model().cleanupTools())
        .setToolReclaim(
            {{NativeCommandID::brewCleanup, ToolReclaim{1'000'000, ToolReclaim::Kind::frees}},
             {NativeCommandID::npmCacheClean, ToolReclaim{9'000'000, ToolReclaim::Kind::store}}});

    ToolCleanupsCard card(model());
    std::vector<NativeCommandID> requested;
    QObject::connect(&card, &ToolCleanupsCard::runRequested,
                     [&requested](NativeCommandID id) { requested.push_back(id); });
    card.show();
    finish();
    EXPECT_EQ(card.available(), (std::vector<NativeCommandID>{NativeCommandID::brewCleanup,
                                                              NativeCommandID::npmCacheClean}));
    ASSERT_NE(card.card(), nullptr);
    EXPECT_EQ(card.subtitle()->text(),
              QStringLiteral("2 installed tools have their own clean-up command. They know best "
                             "what they can drop, and delete it directly."));
    ASSERT_NE(card.total(), nullptr);
    EXPECT_EQ(card.total()->text(), QStringLiteral("about 1.00 MB")) << "a store adds nothing";
    EXPECT_TRUE(card.runButtons().empty()) << "collapsed at first";

    card.toggle()->click();
    QCoreApplication::processEvents();
    ASSERT_EQ(card.runButtons().size(), 2u);
    // The buttons are in the order of available(), so index 0 is the brew command and index 1 the
    // npm one.
    card.runButtons()[0]->click();
    EXPECT_EQ(requested, std::vector<NativeCommandID>{NativeCommandID::brewCleanup});
    // Gives a run started by mistake the time to write its line before the file is looked for.
    finish();
    EXPECT_FALSE(std::filesystem::exists(calls)) << "the card runs nothing itself";

    inject(model().actionGate()).setWorking(true);
    inject(model().cleanupTools()).setRunningNative(NativeCommandID::brewCleanup);
    // The list keeps one entry for each tool, with null for the running one, so the other tools
    // keep their index. The second button is still there but disabled, because the gate says work
    // is under way.
    card.rebuild();
    ASSERT_EQ(card.runButtons().size(), 2u);
    EXPECT_EQ(card.runButtons()[0], nullptr) << "the running tool shows its busy label";
    ASSERT_NE(card.runButtons()[1], nullptr);
    EXPECT_FALSE(card.runButtons()[1]->isEnabled());
}

// The tools' runner comes with the storage side's opening: a row made before it shows its
// tool's link once it arrives, and the card lists the tool, both without being made again.
TEST_F(CleanupRowViews, TheRowAndTheToolsCardFollowTheToolRunnersArrival) {
    model().mutateStorage([](StorageServices& state) { state.native.reset(); });
    const auto tools = fixture.folder.path() / "tools";
    std::filesystem::create_directories(tools);
    const auto brew = tools / "brew";
    std::ofstream(brew) << "#!/bin/sh\nexit 0\n";
    ::chmod(brew.c_str(), 0755);
    NativeCommandRunner::Surroundings surroundings{ToolRunner({tools.string()}), DeveloperTools{},
                                                   SafeFS(), systemClock()};
    // Held here as well as in the storage state, so the runner can be given to the model later, in
    // the first step.
    const auto runner = std::make_shared<NativeCommandRunner>(
        model().audit(), home().string(), std::nullopt, std::move(surroundings));

    auto proposal = proposalFor(".cache/tool", "tool");
    proposal.nativeCommand = NativeCommandID::brewCleanup;
    ProposalRow row(model(), proposal);
    ToolCleanupsCard card(model());
    row.show();
    card.show();
    finish();
    // Sums up both widgets in one text, so a failed step shows at once which of the two did not
    // follow.
    const auto shown = [&] {
        return std::string(row.toolLink()->isVisibleTo(&row) ? "link" : "no link") +
               (card.card() != nullptr ? ", card of " + std::to_string(card.available().size())
                                       : ", no card");
    };
    ASSERT_EQ(shown(), "no link, no card");

    // The order matters: the second step takes away the runner that the first one brought.
    const struct {
        const char* change;
        std::shared_ptr<NativeCommandRunner> runner;
        std::string shows;
    } steps[] = {
        {"the runner arrives", runner, "link, card of 1"},
        {"the runner goes", nullptr, "no link, no card"},
    };
    for (const auto& step : steps) {
        // A null runner is the same state the test began with, so both widgets must go back to
        // showing nothing.
        model().mutateStorage([&](StorageServices& state) { state.native = step.runner; });
        finish();
        EXPECT_EQ(shown(), step.shows) << step.change;
    }
}

// The package manager's own clean-up sits among the tools' commands, with the exact size of
// its package files; the card only hands the request on.
TEST_F(CleanupRowViews, TheToolsCardOffersThePackageManagersCleanUp) {
    model().mutateStorage([](StorageServices& state) { state.native.reset(); });
    // Sizes are in decimal units: 612,000,000 bytes are shown as "612 MB" in the estimate and with
    // "about" in front in the total.
    inject(model().cleanupTools()).setPackageDownloads(PackageDownloads::Files{612'000'000, 182});
    inject(model().cleanupTools()).setPackageDownloadsMeasured(true);
    ToolCleanupsCard card(model());
    int requested = 0;
    QObject::connect(&card, &ToolCleanupsCard::packageCleanRequested,
                     [&requested] { ++requested; });
    card.show();
    finish();
    ASSERT_NE(card.card(), nullptr) << "shown without any developer tool";
    // With a single entry the opening words change to the singular; the sentence after them stays
    // the same.
    EXPECT_EQ(card.subtitle()->text(),
              QStringLiteral("1 installed tool has its own clean-up command. They know best "
                             "what they can drop, and delete it directly."));
    ASSERT_NE(card.total(), nullptr);
    EXPECT_EQ(card.total()->text(), QStringLiteral("about 612 MB"));

    // Unfolds the card at once, without the click and the turn of the event loop the other test
    // uses.
    card.setExpanded(true);
    ASSERT_NE(card.packageCleanButton(), nullptr);
    ASSERT_NE(card.packageEstimate(), nullptr);
    EXPECT_EQ(card.packageEstimate()->text(), QStringLiteral("612 MB"));
    // One command line is expected, since there is no runner and so no developer tool beside the
    // package manager.
    const auto lines = card.findChildren<design::TokenLabel*>(QStringLiteral("commandLine"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines.front()->text(), QStringLiteral("sudo apt-get clean"));
    card.packageCleanButton()->click();
    EXPECT_EQ(requested, 1);

    inject(model().actionGate()).setWorking(true);
    inject(model().cleanupTools()).setCleaningPackageDownloads(true);
    // Here the button's pointer itself becomes null, as there is a single package button and no
    // list to keep in step.
    card.rebuild();
    EXPECT_EQ(card.packageCleanButton(), nullptr) << "the running command shows its busy label";

    // The busy flags are cleared first, so that the card disappears for want of package files and
    // not because of a command still marked as running.
    inject(model().actionGate()).setWorking(false);
    inject(model().cleanupTools()).setCleaningPackageDownloads(false);
    inject(model().cleanupTools()).setPackageDownloads(std::nullopt);
    card.rebuild();
    EXPECT_EQ(card.card(), nullptr) << "no package files, no tools: nothing is shown";
}

} // namespace
} // namespace orvane
