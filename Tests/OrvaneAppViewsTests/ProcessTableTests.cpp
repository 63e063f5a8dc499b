/*
 * Drives the process table from its item model up to the visible list, with real Qt widgets and,
 * in the last test, a real child process. The model tests call setRows() with one list after
 * another and count the signals, since views keep selection and scroll position only if rows are
 * removed, moved and inserted rather than reset. The fixture tests inject a snapshot into the app
 * model, call settle() to let queued events and background work finish, and then read the widgets.
 * Reading them before settle() could show the previous state.
 */
#include "OrvaneApp/Design/Badge.hpp"
#include "OrvaneApp/Design/KeyValueRow.hpp"
#include "OrvaneApp/Design/NoticeView.hpp"
#include "OrvaneApp/Design/Pager.hpp"
#include "OrvaneApp/Design/SearchField.hpp"
#include "OrvaneApp/Design/StyledButton.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Model/Live/LiveStateInjection.hpp"
#include "OrvaneApp/Model/Policies/PolicyModel.hpp"
#include "OrvaneApp/Model/Shell/OutcomeLog.hpp"
#include "OrvaneApp/Views/Activity/ActivityView.hpp"
#include "OrvaneApp/Views/Activity/PolicyConfirmSheet.hpp"
#include "OrvaneApp/Views/Activity/ProcessDetailSheet.hpp"
#include "OrvaneApp/Views/Activity/ProcessList.hpp"
#include "OrvaneApp/Views/Activity/ProcessTableHeader.hpp"
#include "OrvaneApp/Views/Activity/ProcessTableModel.hpp"
#include "Platform/ChildProcess.hpp"
#include "Platform/SharedBootTime.hpp"
#include "Support/AppModelFixture.hpp"
#include "Support/BackgroundWork.hpp"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QTableView>
#include <QTest>
#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace orvane {
namespace {

using testing::AppModelFixture;

// The start time depends on the pid alone, so process(500, 90) and process(500, 80) are the same
// process with a new figure. The uid is the real one of the test run, because a foreign owner
// would make the policy menu refuse the process.
ProcessSample process(std::int32_t pid, double cpu, std::int32_t parent = 1) {
    ProcessSample sample;
    sample.identity = {pid, 1'000'000 + static_cast<std::uint64_t>(pid)};
    sample.parentPID = parent;
    sample.uid = ::getuid();
    sample.name = "proc" + std::to_string(pid);
    sample.appName = sample.name;
    sample.executablePath = "/opt/tools/" + sample.name;
    sample.cpuPercent = cpu;
    sample.memoryBytes = 1'000'000;
    sample.isOwnedByCurrentUser = true;
    return sample;
}

// Gives all rows the same CPU figure, so two calls with overlapping pids produce equal rows and a
// dataChanged signal between them would be a false report. Row order is the order of the pids
// passed in.
std::vector<ProcessTableRow> rowsOf(const std::vector<std::int32_t>& pids, double cpu = 1) {
    std::vector<ProcessTableRow> rows;
    for (const auto pid : pids) {
        rows.push_back({process(pid, cpu), 0, std::nullopt, false});
    }
    return rows;
}

std::vector<std::int32_t> pidsIn(const ProcessTableModel& model) {
    std::vector<std::int32_t> pids;
    for (const auto& row : model.rows()) {
        pids.push_back(row.sample.identity.pid);
    }
    return pids;
}

// The first pass handles events that may start background work, the middle step waits for that
// work, and the last pass delivers its results to the widgets.
void settle() {
    QCoreApplication::processEvents();
    testing::finishBackgroundWork();
    QCoreApplication::processEvents();
}

// Compares the whole title, ellipsis included, and returns null when nothing matches. Tests that
// use the result directly check the menu's titles first.
QAction* actionNamed(QMenu& menu, const QString& text) {
    for (auto* action : menu.actions()) {
        if (action->text() == text) {
            return action;
        }
    }
    return nullptr;
}

// The menu's entries, "|" between them.
std::string titlesOf(QMenu& menu) {
    QStringList titles;
    for (auto* action : menu.actions()) {
        // Separators are skipped, so the tests do not pin down the grouping. Disabled entries look
        // like the others here and need their own check.
        if (!action->isSeparator()) {
            titles << action->text();
        }
    }
    return titles.join(QLatin1Char('|')).toStdString();
}

TEST(ProcessTableModel, KeepsRowsOfTheSameProcessAndReportsOnlyWhatChanged) {
    // The three numbers count signals, not rows. Neighbouring rows leave or arrive in one signal:
    // "to empty" drops two rows with one, while "two runs gone" needs two because 3 stays between
    // 2 and 4.
    struct Case {
        const char* name;
        std::vector<std::int32_t> before;
        std::vector<std::int32_t> after;
        int removed;
        int inserted;
        int layouts;
    };
    // In "all of it", 1 and 3 go in two runs because 2 lies between them. The remaining 2 and 4
    // swap places with one layout change, and 9 and 8 arrive as two separate runs.
    const Case cases[] = {
        {"the same rows", {1, 2, 3}, {1, 2, 3}, 0, 0, 0},
        {"one gone", {1, 2, 3}, {1, 3}, 1, 0, 0},
        {"two runs gone", {1, 2, 3, 4, 5}, {1, 3, 5}, 2, 0, 0},
        {"new at both ends", {2, 3}, {1, 2, 3, 4}, 0, 2, 0},
        {"a new order", {1, 2, 3}, {3, 1, 2}, 0, 0, 1},
        {"all of it", {1, 2, 3, 4}, {4, 9, 2, 8}, 2, 2, 1},
        {"to empty", {1, 2}, {}, 1, 0, 0},
        {"from empty", {}, {5, 6}, 0, 1, 0},
    };
    for (const auto& c : cases) {
        ProcessTableModel model;
        // Watches the model through both setRows() calls and aborts the run if a signal does not
        // fit the rows, which a comparison of the final list would miss.
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.setRows(rowsOf(c.before));
        // Persistent indexes stand in for what a view holds, such as its selection. They must be
        // taken before the change for the model to have something to carry along.
        std::vector<QPersistentModelIndex> held;
        for (int row = 0; row < model.rowCount(); ++row) {
            held.emplace_back(model.index(row, ProcessTableModel::cpu));
        }
        // The spies are created after the first setRows(), so filling the model is not counted.
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy layouts(&model, &QAbstractItemModel::layoutChanged);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

        model.setRows(rowsOf(c.after));
        EXPECT_EQ(pidsIn(model), c.after) << c.name;
        EXPECT_EQ(removed.count(), c.removed) << c.name;
        EXPECT_EQ(inserted.count(), c.inserted) << c.name;
        EXPECT_EQ(layouts.count(), c.layouts) << c.name;
        EXPECT_EQ(resets.count(), 0) << c.name;
        EXPECT_EQ(changed.count(), 0) << c.name << ": no figure changed";
        // A held index follows its process, or is gone with it.
        for (std::size_t index = 0; index < held.size(); ++index) {
            const auto pid = c.before[index];
            const bool kept = std::find(c.after.begin(), c.after.end(), pid) != c.after.end();
            // Ends the test on a mismatch, because an invalid index has row -1 and must not be
            // used to look up a row below.
            ASSERT_EQ(held[index].isValid(), kept) << c.name << " pid " << pid;
            if (kept) {
                EXPECT_EQ(model.row(held[index].row()).sample.identity.pid, pid) << c.name;
                EXPECT_EQ(held[index].column(), ProcessTableModel::cpu) << c.name;
            }
        }
    }
}

TEST(ProcessTableModel, AChangedFigureOrBadgeUpdatesOnlyItsRow) {
    ProcessTableModel model;
    model.setRows(rowsOf({1, 2, 3, 4}));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    auto next = rowsOf({1, 2, 3, 4});
    // Three neighbouring rows change in three ways: a figure, the limit badge and the tree depth.
    // Row 0 stays as it was and must lie outside the reported range.
    next[1].sample.cpuPercent = 55;
    next[2].limited = true;
    next[3].depth = 1;
    model.setRows(next);
    ASSERT_EQ(changed.count(), 1) << "neighbouring changes are reported as one range";
    // The first two arguments of dataChanged are the top left and bottom right cells, so the range
    // runs from row 1 to row 3.
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 1);
    EXPECT_EQ(changed[0][1].toModelIndex().row(), 3);
    EXPECT_EQ(model.index(1, ProcessTableModel::cpu).data().toString(), "55%");
    // The actions cell gets its spoken label through the accessibility role, with the row's
    // process name in it.
    EXPECT_EQ(model.index(1, ProcessTableModel::actions).data(Qt::AccessibleTextRole).toString(),
              "Actions for proc2");
}

TEST(ProcessTableModel, RepeatedIdentitiesResetInsteadOfGuessing) {
    ProcessTableModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setRows(rowsOf({1, 2}));
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    // Pid 1 appears twice with the same identity. A held index could then belong to either row, so
    // the model gives up tracking and resets.
    model.setRows(rowsOf({1, 1, 2}));
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(pidsIn(model), (std::vector<std::int32_t>{1, 1, 2}));
    // Leaving a list with repeats resets too: its rows had no identity to follow.
    model.setRows(rowsOf({2, 1}));
    EXPECT_EQ(resets.count(), 2);
    EXPECT_EQ(pidsIn(model), (std::vector<std::int32_t>{2, 1}));
    // Neither the old nor the new list has repeats now, so the swap is tracked again and the reset
    // count stays at 2.
    model.setRows(rowsOf({1, 2}));
    EXPECT_EQ(resets.count(), 2);
    EXPECT_EQ(pidsIn(model), (std::vector<std::int32_t>{1, 2}));
}

// Common ground for the tests with widgets: an app model to inject snapshots into, and the list
// that shows them. Processes are normally set before showList(), whose settle() brings them into
// the table.
class ProcessTable : public ::testing::Test {
protected:
    // Runs after a failed assertion too, and while model and list still exist, so the engine stops
    // before the members are destroyed.
    void TearDown() override { model().policyEngine()->shutdown(); }

    AppModel& model() { return fixture.model(); }

    // Replaces the whole snapshot. Core count and sampling time are the same at every call, so the
    // processes are the only difference between two snapshots. On a list already shown, the caller
    // has to run settle() afterwards.
    void setProcesses(std::vector<ProcessSample> processes) {
        auto snapshot = SystemSnapshot::empty();
        snapshot.cpu.logicalCores = 8;
        snapshot.processes = std::move(processes);
        snapshot.processesSampledAt = Date(1'773'480'400);
        inject(model().live()).setSnapshot(snapshot);
    }

    // Builds a new list and drops an earlier one, so the reference returned is good until the next
    // call or the end of the test. The fixed size gives the table room for its rows and for
    // simulated clicks.
    ProcessList& showList() {
        list = std::make_unique<ProcessList>(model());
        list->resize(1100, 900);
        list->show();
        settle();
        return *list;
    }

    // Declared before the list on purpose: members are destroyed in reverse order, so the list
    // goes before the model it was built on.
    AppModelFixture fixture;
    std::unique_ptr<ProcessList> list;
};

TEST_F(ProcessTable, SelectionAndScrollSurviveASnapshot) {
    std::vector<ProcessSample> first;
    for (std::int32_t pid = 2; pid < 150; ++pid) {
        first.push_back(process(pid, pid % 37));
    }
    // The other figures stay below 37, so 90 puts process 500 in row 0. In the second snapshot its
    // 80 is again above the rest, which reach at most 40.
    first.push_back(process(500, 90));
    setProcesses(first);
    ActivityView view(model());
    view.resize(1200, 900);
    view.show();
    settle();
    auto* table = view.findChild<QTableView*>("processTable");
    ASSERT_NE(table, nullptr);
    auto& rows = *qobject_cast<ProcessTableModel*>(table->model());
    QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // There are 149 processes, but a page holds 100 rows.
    ASSERT_EQ(rows.rowCount(), 100);
    // The sample is built just for its key; the CPU figure is not part of the identity.
    const int selected = rows.rowOf(process(500, 0).identity.key());
    ASSERT_EQ(selected, 0);
    table->selectionModel()->setCurrentIndex(
        rows.index(selected, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view.verticalScrollBar()->setValue(700);
    // Confirms that the content is tall enough. A scroll bar clamps a value beyond its range, and
    // the final check would then prove nothing.
    ASSERT_EQ(view.verticalScrollBar()->value(), 700);

    QSignalSpy resets(&rows, &QAbstractItemModel::modelReset);
    QSignalSpy layouts(&rows, &QAbstractItemModel::layoutChanged);
    // Every figure moves, one process ends and another starts: the order changes.
    std::vector<ProcessSample> second;
    for (std::int32_t pid = 3; pid < 151; ++pid) {
        // Pid 2 is missing and 150 is new, and the factor 7 with another modulus shuffles the
        // rest, so removal, insertion and reordering all come with one snapshot.
        second.push_back(process(pid, (pid * 7) % 41));
    }
    second.push_back(process(500, 80));
    setProcesses(second);
    settle();

    EXPECT_EQ(resets.count(), 0);
    // The whole reordering arrives as one layout change, not as one per moved row.
    EXPECT_EQ(layouts.count(), 1);
    // Current index and selection are separate states in Qt, so both are checked, and by pid,
    // because a row number alone would not show whose row it is.
    const auto current = table->selectionModel()->currentIndex();
    ASSERT_TRUE(current.isValid());
    EXPECT_EQ(rows.row(current.row()).sample.identity.pid, 500);
    EXPECT_EQ(rows.row(current.row()).sample.cpuPercent, 80);
    const auto selection = table->selectionModel()->selectedRows();
    ASSERT_EQ(selection.size(), 1);
    EXPECT_EQ(rows.row(selection.front().row()).sample.identity.pid, 500);
    EXPECT_EQ(view.verticalScrollBar()->value(), 700);
}

TEST_F(ProcessTable, ControlsHeaderPagerAndNotice) {
    std::vector<ProcessSample> processes;
    for (std::int32_t pid = 2; pid < 262; ++pid) {
        // Pids 2 to 261 make 260 processes, with the pid as CPU figure. All but the first are
        // children of 2, which matters once the tree is switched on.
        processes.push_back(process(pid, pid, pid == 2 ? 1 : 2));
        // Sixty of them are the user's own.
        processes.back().isOwnedByCurrentUser = pid < 62;
    }
    setProcesses(processes);
    auto& shown = showList();
    EXPECT_EQ(shown.freshnessLabel()->text().left(14), "260 processes,");
    // The label counts all 260 processes, while the flat list stops at 250. At 100 rows to a page
    // that makes three pages.
    EXPECT_EQ(shown.visibleCount(), 250u);
    EXPECT_EQ(shown.pager()->pages(), 3);
    EXPECT_EQ(shown.rows().row(0).sample.identity.pid, 261) << "busiest first";
    auto* cpu = shown.header()->cell(ProcessSort::cpu);
    EXPECT_TRUE(cpu->active());
    EXPECT_EQ(cpu->toolTip(), "Sort by cpu");

    QTest::mouseClick(shown.header()->cell(ProcessSort::name), Qt::LeftButton);
    settle();
    EXPECT_EQ(shown.options().sort, ProcessSort::name);
    EXPECT_TRUE(shown.header()->cell(ProcessSort::name)->active());
    EXPECT_FALSE(cpu->active());
    // Names compare as text, so "proc10" comes before "proc2" and is the smallest name among pids
    // 2 to 261.
    EXPECT_EQ(shown.rows().row(0).sample.name, "proc10");

    // Emits the pager's signal instead of clicking it. Pages count from 0, so 2 is the last one
    // and holds the remaining 50 of 250 rows.
    emit shown.pager()->pageChosen(2);
    settle();
    EXPECT_EQ(shown.rows().rowCount(), 50);
    shown.onlyMineBox()->setChecked(true);
    settle();
    // The chosen page is kept even though 60 rows fill just one page; the table shows the last
    // page that exists instead of an empty one.
    EXPECT_EQ(shown.page(), 2) << "a filter leaves the page";
    EXPECT_EQ(shown.visibleCount(), 60u);
    EXPECT_EQ(shown.rows().rowCount(), 60) << "and the last page that exists is shown";

    shown.treeBox()->setChecked(true);
    settle();
    // With the tree on, the order is fixed by parent and pid, so the headers stop offering a sort
    // and the name column loses its mark.
    EXPECT_FALSE(cpu->isEnabled());
    EXPECT_EQ(cpu->toolTip(), "The tree keeps parents above their children");
    EXPECT_FALSE(shown.header()->cell(ProcessSort::name)->active());

    shown.searchField()->setText(QStringLiteral("  nothing here "));
    settle();
    // A new search goes back to the first page, unlike the filter above.
    EXPECT_EQ(shown.page(), 0);
    // Visibility is asked relative to the list, so the result does not depend on whether the
    // window itself is on the screen.
    EXPECT_TRUE(shown.emptyNotice()->isVisibleTo(&shown));
    EXPECT_EQ(shown.emptyNotice()->messageLabel()->text(), "Nothing matches “  nothing here ”.");
    EXPECT_FALSE(shown.table()->isVisibleTo(&shown));
    EXPECT_FALSE(shown.header()->cell(ProcessSort::network)->isVisibleTo(&shown))
        << "per-process network is off";
}

TEST_F(ProcessTable, RowMenuOffersLimitsPoliciesAndThePath) {
    auto own = process(4242, 12);
    // Uses the real pid of the test run, which is what makes the protection against acting on
    // itself apply.
    auto self = process(::getpid(), 3);
    self.name = "kestrin-app";
    self.appName = self.name;
    setProcesses({own, self});
    // Set before the list is built, so that the row starts out as limited and the submenu includes
    // the entry for removing the limit.
    model().policies().setCPULimit("proc4242", 50);
    auto& shown = showList();
    std::vector<std::string> revealed;
    // Records the path instead of opening a file manager during the test.
    shown.setReveal([&revealed](const std::string& path) { revealed.push_back(path); });
    const int row = shown.rows().rowOf(own.identity.key());
    ASSERT_GE(row, 0);
    EXPECT_TRUE(shown.rows().row(row).limited);

    // The caller owns the menu and deletes it. It keeps the entries it was built with, so the
    // limit entries can be triggered one after the other below.
    auto* menu = shown.actionsMenu(row);
    EXPECT_EQ(titlesOf(*menu),
              "Details…|Limit CPU of proc4242|Run at background priority…|CPU throttling is off "
              "(enable in Settings)|Show in the file manager|Copy path");
    EXPECT_FALSE(actionNamed(*menu, "CPU throttling is off (enable in Settings)")->isEnabled());
    auto* limits = actionNamed(*menu, "Limit CPU of proc4242")->menu();
    ASSERT_NE(limits, nullptr);
    EXPECT_EQ(titlesOf(*limits),
              "At most 25 % (part of one core)|At most 50 % (part of one core)|At most 100 % (one "
              "core)|At most 200 % (2 cores)|At most 400 % (4 cores)|Remove the limit");
    actionNamed(*limits, "At most 200 % (2 cores)")->trigger();
    // Choosing another limit replaces the 50 % rule of the same app; a second rule would make the
    // size 2.
    ASSERT_EQ(model().policies().cpuLimits().size(), 1u);
    EXPECT_EQ(model().policies().cpuLimits().front().limitPercent, 200);
    actionNamed(*limits, "Remove the limit")->trigger();
    EXPECT_TRUE(model().policies().cpuLimits().empty());

    actionNamed(*menu, "Show in the file manager")->trigger();
    EXPECT_EQ(revealed, (std::vector<std::string>{"/opt/tools/proc4242"}));
    actionNamed(*menu, "Copy path")->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "/opt/tools/proc4242");
    actionNamed(*menu, "Run at background priority…")->trigger();
    // Choosing the entry opens the confirmation and applies nothing yet.
    ASSERT_NE(shown.confirmSheet(), nullptr);
    EXPECT_EQ(shown.confirmSheet()->titleLabel()->text(), "Run proc4242 at background priority?");
    // The slider sets the run share of a throttle, so the sheet for background priority has none.
    EXPECT_EQ(shown.confirmSheet()->slider(), nullptr);
    EXPECT_EQ(shown.confirmSheet()->confirmButton()->text(), "Lower priority");
    QTest::keyClick(shown.confirmSheet(), Qt::Key_Escape);
    // The key press only asks the sheet to close; list and sheet need the event loop before
    // confirmSheet() is null.
    settle();
    EXPECT_EQ(shown.confirmSheet(), nullptr);
    EXPECT_TRUE(model().policies().activePolicies().empty()) << "Escape applies nothing";
    delete menu;

    auto* selfMenu = shown.actionsMenu(shown.rows().rowOf(self.identity.key()));
    // A CPU limit is offered even for the app itself, while the policies are replaced by the
    // reason for the protection. Without a limit set there would be no entry to remove one in its
    // submenu.
    EXPECT_EQ(titlesOf(*selfMenu),
              "Details…|Limit CPU of kestrin-app|Protected: Kestrin never "
              "applies policies to itself.|Show in the file manager|Copy path");
    EXPECT_FALSE(actionNamed(*selfMenu, "Protected: Kestrin never applies policies to itself.")
                     ->isEnabled());
    delete selfMenu;
}

TEST_F(ProcessTable, DetailSheetFollowsTheProcessUntilItExits) {
    auto own = process(4242, 12);
    setProcesses({own});
    auto& shown = showList();
    const QModelIndex cell = shown.rows().index(0, ProcessTableModel::memory);
    // Clicks a plain figure cell through the viewport, because visualRect() gives viewport
    // coordinates. A click there opens the details.
    QTest::mouseClick(shown.table()->viewport(), Qt::LeftButton, {},
                      shown.table()->visualRect(cell).center());
    settle();
    auto* sheet = shown.detailSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(sheet->exitedBadge()->isVisibleTo(sheet));
    ASSERT_EQ(sheet->rows().size(), 11u);

    own.cpuPercent = 42.26;
    setProcesses({own});
    settle();
    // Row 4 is the CPU row of processDetailRows(). The open sheet takes over the new reading,
    // 42.26 rounded to 42.3, without being reopened.
    EXPECT_TRUE(sheet->rows()[4]->valueLabel()->text().startsWith("42.3% over"))
        << sheet->rows()[4]->valueLabel()->text().toStdString();

    setProcesses({});
    settle();
    EXPECT_TRUE(sheet->exitedBadge()->isVisibleTo(sheet));
    // Once the process is gone the sheet returns to the sample it was opened with, so it shows
    // 12.0 and not the last live 42.3.
    EXPECT_TRUE(sheet->rows()[4]->valueLabel()->text().startsWith("12.0% over"));
    QTest::mouseClick(sheet->closeButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(shown.detailSheet(), nullptr);
}

// A busy program of the test's own: a copy of yes writing into /dev/null, outside the system
// folders so that the policy engine may act on it.
class Spinner {
public:
    // child_ is declared before program_, so it is initialized first: copy() puts the program on
    // disk and hands its path to the launch. program_ is not yet constructed at that point and is
    // therefore worked out separately. Swapping the launch and the copy would leave nothing to
    // start.
    explicit Spinner(const std::filesystem::path& folder)
        : child_(copy(folder), {},
                 platform::LaunchOptions{std::nullopt, platform::Redirection::nullDevice(),
                                         platform::Redirection::nullDevice(),
                                         platform::Redirection::nullDevice(), false}),
          program_(folder / "bin" / "spinner") {}

    // Pid and start time are the real ones, because the policy engine acts on an actual process
    // and the identity has to fit it. The start time is dereferenced unchecked, so the child must
    // still be running. The CPU figure is merely what the table displays.
    ProcessSample sample(double cpu) const {
        ProcessSample sample;
        sample.identity = {child_.pid(), *platform::stableProcessStartTime(child_.pid())};
        sample.parentPID = ::getpid();
        sample.uid = ::getuid();
        sample.name = "spinner";
        sample.appName = "spinner";
        sample.executablePath = program_.string();
        sample.cpuPercent = cpu;
        sample.isOwnedByCurrentUser = true;
        return sample;
    }

    // The share of one core the program used over `window` of real time.
    double coreShare(std::chrono::milliseconds window) const {
        const double before = cpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(window);
        // Divides by the measured time rather than the requested window, since a sleep may last
        // longer. For example, 0.08 CPU seconds over 0.8 seconds give 0.1 of a core.
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        return (cpuSeconds() - before) / elapsed.count();
    }

private:
    // Static because it runs before the object's members exist. copy_file() also carries over the
    // permissions, so the copy can be executed.
    static std::filesystem::path copy(const std::filesystem::path& folder) {
        const auto program = folder / "bin" / "spinner";
        std::filesystem::create_directories(program.parent_path());
        std::filesystem::copy_file("/usr/bin/yes", program,
                                   std::filesystem::copy_options::overwrite_existing);
        return program;
    }

    double cpuSeconds() const {
        std::ifstream stat("/proc/" + std::to_string(child_.pid()) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // Fields after the command name, which may hold spaces: state is the third field, so
        // user and system time are the 12th and 13th after it.
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::string field;
        double ticks = 0;
        for (int index = 0; index < 13 && fields >> field; ++index) {
            // Index 0 is the state, so 11 and 12 are user and system time. Both are needed,
            // because a program that mainly writes spends much of its time in the kernel.
            if (index >= 11) {
                ticks += std::stod(field);
            }
        }
        // Converts clock ticks into seconds: at 100 ticks per second, 150 ticks are 1.5 seconds.
        return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
    }

    platform::ChildProcess child_;
    std::filesystem::path program_;
};

TEST_F(ProcessTable, ThrottlingThroughTheScreenSlowsTheProcessAndRemovingItRestoresIt) {
    auto settings = model().settings();
    // Has to be on before the menu is built; otherwise it holds the disabled "CPU throttling is
    // off" entry and the lookup below finds nothing.
    settings.experimentalThrottlingEnabled = true;
    model().setSettings(settings);
    model().settingsChanged();
    Spinner spinner(fixture.folder.path());
    setProcesses({spinner.sample(100)});
    auto& shown = showList();
    const auto window = std::chrono::milliseconds(800);
    // The baseline is measured first, since a busy machine may grant less than a full core. The
    // later checks compare against it rather than against a fixed share.
    const double free = spinner.coreShare(window);

    auto* menu = shown.actionsMenu(0);
    ASSERT_NE(actionNamed(*menu, "Throttle CPU (experimental)…"), nullptr) << titlesOf(*menu);
    actionNamed(*menu, "Throttle CPU (experimental)…")->trigger();
    delete menu;
    auto* sheet = shown.confirmSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->shareLabel()->text(), "50% of the time");
    sheet->slider()->setValue(sheet->slider()->minimum());
    // The label follows the slider at once, without settle(). The lowest position is used to make
    // the slowdown as clear as possible.
    EXPECT_EQ(sheet->shareLabel()->text(), "10% of the time");
    QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(shown.confirmSheet(), nullptr);
    ASSERT_EQ(model().policies().activePolicies().size(), 1u)
        << model().outcomes().lastActionMessage().value_or("");
    EXPECT_EQ(model().policies().activePolicies().front().kind, PolicyKind::throttle);
    // An exact comparison: the slider position has to come out as the same double as the literal
    // 0.1.
    EXPECT_EQ(model().policies().activePolicies().front().runFraction, 0.1);
    EXPECT_EQ(shown.rows().row(0).policy, PolicyKind::throttle) << "the row shows its badge";
    // Sleeps on this thread, so the pausing and resuming must go on without the Qt event loop
    // being run here.
    const double throttled = spinner.coreShare(window);

    // A new menu is needed, because the entries depend on the policy that was active when the menu
    // was built.
    menu = shown.actionsMenu(0);
    auto* remove = actionNamed(*menu, "Remove cpu throttling");
    ASSERT_NE(remove, nullptr) << titlesOf(*menu);
    remove->trigger();
    delete menu;
    settle();
    EXPECT_TRUE(model().policies().activePolicies().empty());
    // On an otherwise idle core the three shares would be near 1.0, 0.1 and 1.0. The bounds below
    // then stand at 0.5 and 0.2, which leaves room for noise on both sides.
    const double restored = spinner.coreShare(window);

    // A tenth of the time, measured on a shared machine: well below half of the free run,
    // and back above twice the throttled share once removed.
    EXPECT_LT(throttled, free * 0.5) << "free " << free << ", throttled " << throttled;
    EXPECT_GT(restored, throttled * 2) << "throttled " << throttled << ", restored " << restored;
}

} // namespace
} // namespace orvane
