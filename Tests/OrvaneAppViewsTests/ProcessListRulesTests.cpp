/*
 * Fixes the rules that turn process samples into the rows, figures and labels of the activity
 * list. Samples built by process() and withCPU() go with a ProcessListOptions into
 * visibleProcessRows(), and pids() and depths() read the resulting order and nesting back. The
 * options are filled by position as sort, query, tree and only-mine, so the two trailing booleans
 * decide which kind of list a test gets. The ProcessRowText tests feed single samples to the text
 * functions, where a missing reading must stay distinct from a measured zero. The tests share no
 * state and can run in any order.
 */
#include "OrvaneApp/Views/Activity/ProcessListRules.hpp"
#include "OrvaneApp/Views/Activity/ProcessRowText.hpp"
#include "OrvaneCore/Text/Format.hpp"

#include <gtest/gtest.h>
#include <limits>

namespace orvane {
namespace {

// The start time is derived from the pid (7 gives 70), so samples with the same pid count as one
// process and different pids never collide. An empty name becomes "p" plus the pid, and the app
// name copies the name, so a test that needs the two to differ sets appName afterwards. The sample
// is the user's own until a test changes that, and no reading is filled in.
ProcessSample process(int pid, std::string name = {}, int parent = 1) {
    ProcessSample sample;
    sample.identity = {pid, static_cast<std::uint64_t>(pid) * 10};
    sample.parentPID = parent;
    sample.name = name.empty() ? "p" + std::to_string(pid) : std::move(name);
    sample.appName = sample.name;
    sample.isOwnedByCurrentUser = true;
    return sample;
}

// Works on a copy, so the sample passed in keeps its own reading. Passing nullopt means "not
// measured", which sorts differently from 0.
ProcessSample withCPU(ProcessSample sample, std::optional<double> cpu) {
    sample.cpuPercent = cpu;
    return sample;
}

std::vector<int> pids(const std::vector<ProcessRow>& rows) {
    std::vector<int> made;
    for (const auto& row : rows) {
        made.push_back(row.sample.identity.pid);
    }
    return made;
}

std::vector<int> depths(const std::vector<ProcessRow>& rows) {
    std::vector<int> made;
    for (const auto& row : rows) {
        made.push_back(row.depth);
    }
    return made;
}

// Sample 8 can match only through its app name and 9 only through its path, so dropping either
// field from the search shows up as a missing pid.
TEST(ProcessListRules, SearchMatchesNamePathOrTheWholePID) {
    auto safari = process(7, "Safari");
    auto helper = process(8, "WebKit Helper");
    helper.appName = "SAFARI";
    auto tool = process(9, "tool");
    tool.executablePath = "/opt/Safari Tools/bin/tool";
    const auto pid41 = process(41, "first");
    const auto pid412 = process(412, "second");
    const auto other = process(5, "Mail");
    const std::vector<ProcessSample> all{safari, helper, tool, pid41, pid412, other};

    EXPECT_EQ(processSearchTerm("  Safari\t "), "safari");
    // The no-break space is trimmed like an ordinary blank, but the newline is not, so this
    // trimming is narrower than one that strips all whitespace.
    EXPECT_EQ(processSearchTerm("\u00a0Safari\n"), "safari\n") << "a line break stays in the term";
    const auto found = [&all](const char* query) {
        return pids(
            visibleProcessRows(all, ProcessListOptions{ProcessSort::name, query, false, false}));
    };
    // The order comes from the process names, not the app names: Safari, tool, WebKit Helper gives
    // 7, 9, 8, even though 8 belongs to the app SAFARI.
    EXPECT_EQ(found("  Safari "), (std::vector<int>{7, 9, 8}));
    // These two samples are named in words because the default names "p41" and "p412" would both
    // contain the term and hide the pid rule.
    EXPECT_EQ(found("41"), (std::vector<int>{41})) << "a part of a process id does not match";
    // The blank inside the term has to match literally. Samples 7 and 8 contain "safari" too, but
    // only the path of 9 has "Safari Tools" in one piece.
    EXPECT_EQ(found("safari tools"), (std::vector<int>{9})) << "one piece, not words";
    EXPECT_TRUE(found("nothing").empty());
}

TEST(ProcessListRules, SortKeysPutMissingReadingsLast) {
    // The set function edits a fresh sample, so a case whose function does nothing checks the key
    // of a missing reading.
    struct Case {
        ProcessSort sort;
        std::function<void(ProcessSample&)> set;
        double key;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Missing or non-finite CPU and power readings become -1, which is below a real 0 and
    // therefore last in a descending sort. Unset memory gives 0. Power falls back to the wake-up
    // rate, and sorting by name gives the constant 0 here whatever the CPU figure is.
    const Case cases[] = {
        {ProcessSort::cpu, [](ProcessSample&) {}, -1},
        {ProcessSort::cpu, [nan](ProcessSample& p) { p.cpuPercent = nan; }, -1},
        {ProcessSort::cpu, [](ProcessSample& p) { p.cpuPercent = 0; }, 0},
        {ProcessSort::memory, [](ProcessSample&) {}, 0},
        {ProcessSort::memory, [](ProcessSample& p) { p.memoryBytes = 2048; }, 2048},
        {ProcessSort::power, [](ProcessSample&) {}, -1},
        {ProcessSort::power, [inf](ProcessSample& p) { p.powerMilliwatts = inf; }, -1},
        {ProcessSort::power, [](ProcessSample& p) { p.wakeupsPerSec = 40; }, 40},
        {ProcessSort::power,
         [](ProcessSample& p) {
             // Both figures are set to show which one wins: the key is the 900 milliwatts, not the
             // 40 wake-ups.
             p.wakeupsPerSec = 40;
             p.powerMilliwatts = 900;
         },
         900},
        {ProcessSort::disk, [](ProcessSample& p) { p.diskReadBytesPerSec = 5; }, 5},
        {ProcessSort::disk,
         [nan](ProcessSample& p) {
             // One usable rate is enough for a key. A NaN carried into the result would compare
             // unequal to everything and upset the sort, so the key is the write rate 3.
             p.diskReadBytesPerSec = nan;
             p.diskWriteBytesPerSec = 3;
         },
         3},
        {ProcessSort::network, [](ProcessSample& p) { p.networkTxBytesPerSec = 4; }, 4},
        {ProcessSort::name, [](ProcessSample& p) { p.cpuPercent = 50; }, 0},
    };
    for (const auto& one : cases) {
        auto sample = process(1);
        one.set(sample);
        EXPECT_EQ(processSortKey(one.sort, sample), one.key) << rawValue(one.sort);
    }

    // Without a reading after 0 %; equal readings keep the snapshot's order.
    const std::vector<ProcessSample> all{withCPU(process(1), std::nullopt), withCPU(process(2), 0),
                                         withCPU(process(3), 12), withCPU(process(4), 0),
                                         withCPU(process(5), nan)};
    // The keys of pids 1 to 5 are -1, 0, 12, 0 and -1. Sorted from the largest down with ties left
    // in place, that gives 3, then 2 and 4, then 1 and 5. An unstable sort could swap the tied
    // pairs between two snapshots and make rows jump.
    EXPECT_EQ(pids(visibleProcessRows(all, ProcessListOptions{})),
              (std::vector<int>{3, 2, 4, 1, 5}));
}

TEST(ProcessListRules, NameSortIgnoresCaseAndTheFlatListStopsAt250) {
    // "Alpha" and "alpha" tie once case is ignored and keep their snapshot order, 2 before 3. A
    // case-sensitive comparison would put "Gamma" ahead of "alpha" and give 2, 4, 3, 1.
    const std::vector<ProcessSample> named{process(1, "beta"), process(2, "Alpha"),
                                           process(3, "alpha"), process(4, "Gamma")};
    EXPECT_EQ(
        pids(visibleProcessRows(named, ProcessListOptions{ProcessSort::name, "", false, false})),
        (std::vector<int>{2, 3, 1, 4}));

    std::vector<ProcessSample> many;
    // Makes 700 samples, pids 2 to 701, which exceeds the limits of both the flat list and the
    // tree. Their parent 1 is not among them, so in the tree they are all roots and the depth
    // limit plays no part.
    for (int pid = 2; pid < 702; ++pid) {
        many.push_back(process(pid, {}, 1));
    }
    EXPECT_EQ(visibleProcessRows(many, ProcessListOptions{}).size(), 250u);
    // The tree has a higher limit of its own: 600 of the 700 rows remain.
    EXPECT_EQ(
        visibleProcessRows(many, ProcessListOptions{ProcessSort::cpu, "", true, false}).size(),
        600u);
}

TEST(ProcessListRules, TheTreeKeepsParentsAboveChildrenByAscendingID) {
    // 1 ─┬─ 3 ── 9
    //    └─ 5        (listed before 3 in the snapshot)
    // 7 is its own parent, 20's parent is absent, 30 and 31 are each other's parent.
    const std::vector<ProcessSample> all{
        process(5, {}, 1), process(1, {}, 0),   process(9, {}, 3),   process(3, {}, 1),
        process(7, {}, 7), process(20, {}, 99), process(30, {}, 31), process(31, {}, 30)};
    const auto rows =
        visibleProcessRows(all, ProcessListOptions{ProcessSort::cpu, "", true, false});
    // Roots come in ascending pid: 1 and 20 have parents that are not listed, and 7 names itself.
    // 30 and 31 each have a listed parent, so neither is a root and no root leads to them; the
    // cycle drops out of the tree instead of being walked forever.
    EXPECT_EQ(pids(rows), (std::vector<int>{1, 3, 9, 5, 7, 20}));
    // Paired with the pids above: 9 sits at depth 2 below 3, and 5 goes back to depth 1 as the
    // second child of 1.
    EXPECT_EQ(depths(rows), (std::vector<int>{0, 1, 2, 1, 0, 0}));

    // A search lists flat rows in the sort order even with the tree on.
    auto busy = withCPU(process(9, {}, 3), 40);
    // Both names contain "p". In the tree 9 would stand below its parent 3, but here its 40 % puts
    // it above 3, which has no reading.
    const auto searched = visibleProcessRows(
        {process(3, "p3"), busy}, ProcessListOptions{ProcessSort::cpu, "p", true, false});
    EXPECT_EQ(pids(searched), (std::vector<int>{9, 3}));
    // The column stays unmarked although this search is sorted by cpu: the tree option decides,
    // not the order the rows happen to have.
    EXPECT_FALSE(processColumnActive(ProcessSort::cpu,
                                     ProcessListOptions{ProcessSort::cpu, "p", true, false}));
    EXPECT_EQ(processColumnHelp(ProcessSort::cpu, true),
              "The tree keeps parents above their children");
    EXPECT_EQ(processColumnHelp(ProcessSort::cpu, false), "Sort by cpu");
    EXPECT_EQ(rawValue(ProcessSort::power), "Wake-ups") << "titled for what its cells show";
    // The help puts the column's title into lower case, so a changed title changes this text as
    // well.
    EXPECT_EQ(processColumnHelp(ProcessSort::power, false), "Sort by wake-ups");
    // Names sort ascending, so their chevron points up, while a figure column such as disk gets
    // the one pointing down.
    EXPECT_EQ(processColumnChevron(ProcessSort::name), "chevron.up");
    EXPECT_EQ(processColumnChevron(ProcessSort::disk), "chevron.down");
}

TEST(ProcessListRules, TheTreeStopsExpandingAtDepth32AndOnlyMineMakesOrphansRoots) {
    // A single line of 40 processes, each the child of the one before, which would reach depth 39
    // without a limit.
    std::vector<ProcessSample> chain{process(100, {}, 0)};
    for (int pid = 101; pid < 140; ++pid) {
        chain.push_back(process(pid, {}, pid - 1));
    }
    const auto rows =
        visibleProcessRows(chain, ProcessListOptions{ProcessSort::cpu, "", true, false});
    // The last row is pid 132 at depth 32; the seven processes below it are left out. The
    // assertion ends the test on a wrong count, because back() needs at least one row.
    ASSERT_EQ(rows.size(), 33u) << "depths 0 to 32";
    EXPECT_EQ(rows.back().depth, 32);

    auto theirs = process(2, {}, 1);
    theirs.isOwnedByCurrentUser = false;
    const std::vector<ProcessSample> mixed{theirs, process(4, {}, 2)};
    // The owner filter runs before the tree is built. With 2 gone, 4 has no listed parent and
    // becomes a root at depth 0, rather than vanishing along with its parent or keeping depth 1.
    EXPECT_EQ(
        depths(visibleProcessRows(mixed, ProcessListOptions{ProcessSort::cpu, "", true, true})),
        (std::vector<int>{0}));
    theirs.isOwnedByCurrentUser = false;
    EXPECT_TRUE(visibleProcessRows({theirs}, ProcessListOptions{ProcessSort::cpu, "", false, true})
                    .empty());
}

// "Nothing matches" only while a search term is typed; otherwise the notice says why nothing
// is listed.
TEST(ProcessListRules, EmptyNoticeNamesTheSearchOnlyWhenThereIsOne) {
    auto theirs = process(2);
    theirs.isOwnedByCurrentUser = false;
    // The sampling time is set even when the list is empty. That is what separates "sampled and
    // found nothing" from a default snapshot, which has not been sampled yet.
    const auto sampled = [](std::vector<ProcessSample> processes) {
        SystemSnapshot snapshot;
        snapshot.processes = std::move(processes);
        snapshot.processesSampledAt = Date(1'765'000'000);
        return snapshot;
    };
    struct Case {
        const char* name;
        SystemSnapshot snapshot;
        std::string query;
        bool onlyMine;
        ProcessListNotice expected;
    };
    // The notice quotes the query with its blanks, although matching uses the trimmed term.
    const ProcessListNotice noMatch{"No matching processes", "Nothing matches “  Safari ”."};
    // The cases fix an order of precedence. A search term that is not blank comes first, even
    // before the first sample. Then comes a missing sampling time, then a sample without
    // processes. "Only mine" is named as the cause only when the sample did hold processes that it
    // hides.
    const Case cases[] = {
        {"before the first sample",
         SystemSnapshot{},
         "",
         false,
         {"No processes",
          "The running processes are listed as soon as their first sample is taken."}},
        {"a sample without processes",
         sampled({}),
         "",
         false,
         {"No processes", "The last sample found no running process."}},
        {"a query of blanks searches nothing",
         sampled({}),
         " \t ",
         false,
         {"No processes", "The last sample found no running process."}},
        {"only mine, none of them mine",
         sampled({theirs}),
         "",
         true,
         {"No processes",
          "None of the running processes is yours. Turn off “Only mine” to list them all."}},
        {"only mine, nothing sampled",
         sampled({}),
         "",
         true,
         {"No processes", "The last sample found no running process."}},
        {"a search, the query as typed", sampled({process(1)}), "  Safari ", false, noMatch},
        {"a search wins over only mine", sampled({theirs}), "  Safari ", true, noMatch},
        {"a search before the first sample", SystemSnapshot{}, "  Safari ", false, noMatch},
    };
    for (const Case& c : cases) {
        const ProcessListOptions options{ProcessSort::cpu, c.query, false, c.onlyMine};
        const ProcessListNotice notice = emptyProcessListNotice(c.snapshot, options);
        EXPECT_EQ(notice.title, c.expected.title) << c.name;
        EXPECT_EQ(notice.message, c.expected.message) << c.name;
    }
}

TEST(ProcessListRules, FreshnessCountsEveryProcess) {
    SystemSnapshot snapshot;
    EXPECT_EQ(processFreshness(snapshot), "Measuring…");
    snapshot.processes = {process(1)};
    snapshot.processesSampledAt = Date(1'765'000'000 + 3 * 3600 + 62); // 08:47:42 UTC
    EXPECT_EQ(processFreshness(snapshot).substr(0, 12), "1 processes,");
    // Minutes and seconds are compared without the hour, so the hour may follow the time zone of
    // the machine.
    EXPECT_NE(processFreshness(snapshot).find(":47:42"), std::string::npos)
        << processFreshness(snapshot);
}

TEST(ProcessRowText, SubtitleSaysWhoseTheProcessIs) {
    struct Case {
        const char* name;
        bool own;
        std::uint32_t uid;
        std::optional<std::string> path;
        std::string appName;
        std::optional<std::string> subtitle;
        bool inSystemUnit = false;
    };
    // uids 0 and 110 act as system accounts and 1002 as another person. For a system account, a
    // system unit or a missing path gives "Part of the system", and a path outside a unit gives
    // "Background service". The user's own process shows its app's name only when that differs
    // from its own name; otherwise it has no subtitle, unless it belongs to a system unit.
    const Case cases[] = {
        {"root daemon of a unit", false, 0, "/usr/libexec/daemon", "daemon", "Part of the system",
         true},
        {"root program in /usr outside a unit", false, 0, "/usr/bin/bash", "bash",
         "Background service"},
        {"root program in /opt outside a unit", false, 0, "/opt/tool/bin/daemon", "daemon",
         "Background service"},
        {"kernel thread", false, 0, {}, "kworker/0:1", "Part of the system"},
        {"system account's service", false, 110, "/opt/db/bin/daemon", "daemon",
         "Part of the system", true},
        {"system account outside a unit", false, 110, "/usr/bin/daemon", "daemon",
         "Background service"},
        {"another person", false, 1002, "/opt/Editor/editor", "editor", "Another user's"},
        {"another person's compiler", false, 1002, "/usr/bin/daemon", "daemon", "Another user's"},
        {"system account, no path", false, 110, {}, "daemon", "Part of the system"},
        {"person, no path", false, 1002, {}, "daemon", "Another user's"},
        {"own helper of an app", true, 1000, "/opt/Editor/worker", "Editor", "Editor"},
        {"own program in /usr/bin", true, 1000, "/usr/bin/daemon", "daemon", std::nullopt},
        {"own tool in /usr/local", true, 1000, "/usr/local/bin/daemon", "daemon", std::nullopt},
        {"own program elsewhere", true, 1000, "/home/me/bin/daemon", "daemon", std::nullopt},
        {"own service of the system (as root)", true, 0, "/usr/sbin/daemon", "daemon",
         "Part of the system", true},
    };
    for (const auto& one : cases) {
        // The process name is "daemon" in all cases, so an appName of "daemon" means that the app
        // name would add nothing to the row.
        auto sample = process(10, "daemon");
        sample.isOwnedByCurrentUser = one.own;
        sample.inSystemUnit = one.inSystemUnit;
        sample.uid = one.uid;
        sample.executablePath = one.path;
        sample.appName = one.appName;
        EXPECT_EQ(processSubtitle(sample), one.subtitle) << one.name;
    }
}

TEST(ProcessRowText, FiguresAndTheLoadBar) {
    // The number of decimals is chosen from the value before rounding: 9.96 is below 10 and keeps
    // one decimal, even though it then rounds to 10.0.
    EXPECT_EQ(processCPUText(9.96), Format::percent(9.96, 1));
    EXPECT_EQ(processCPUText(10.2), Format::percent(10.2, 0));
    EXPECT_EQ(processCPUText(std::nullopt), "—");

    // The width is the share of all cores on a scale of 60: 150 % of 8 cores is 150 / 800 * 60 =
    // 11.25. It is at least 2 and at most 60, and a load of 0.5 % gets no bar. The flag follows
    // the load itself, not the share: 150 sets it, while 90 on a single core fills 54 and does
    // not.
    EXPECT_EQ(processLoadBar(0.5, 8), std::nullopt);
    EXPECT_EQ(processLoadBar(1, 64), (ProcessLoadBar{2, false}));
    EXPECT_EQ(processLoadBar(150, 8), (ProcessLoadBar{11.25, true}));
    EXPECT_EQ(processLoadBar(850, 8), (ProcessLoadBar{60, true}));
    EXPECT_EQ(processLoadBar(90, 1), (ProcessLoadBar{54, false}));
    EXPECT_EQ(processLoadBar(90, 0), (ProcessLoadBar{54, false})) << "at least one core";

    auto sample = process(1);
    EXPECT_EQ(processMemoryText(sample), "—");
    EXPECT_EQ(processEnergyText(sample), "—");
    sample.wakeupsPerSec = 118.6;
    EXPECT_EQ(processEnergyText(sample), "119 /s") << "wake-ups where no power is read";
    sample.powerMilliwatts = 1300;
    EXPECT_EQ(processEnergyText(sample), "1.3 W");
    sample.diskReadBytesPerSec = 0.4;
    EXPECT_EQ(processDiskText(sample), "—") << "a missing write rate";
    sample.diskWriteBytesPerSec = 0.3;
    // The two rates are added first: 0.4 + 0.3 is still below one byte, which reads as a bare 0
    // without a unit.
    EXPECT_EQ(processDiskText(sample), "0");
    sample.diskWriteBytesPerSec = 2e6;
    EXPECT_EQ(processDiskText(sample), Format::bytes(2e6 + 0.4) + "/s");
    EXPECT_EQ(processNetworkRateText(sample), "—");
    sample.networkRxBytesPerSec = 0;
    // One of the two network rates is enough here, unlike disk, and a measured 0 is written with
    // its unit so that it differs from the dash.
    EXPECT_EQ(processNetworkRateText(sample), Format::bytes(0.0) + "/s");

    EXPECT_EQ(processIndent(0), 0);
    EXPECT_EQ(processIndent(1), 14);
    // Each level indents by 14 up to a ceiling of 112, which is reached at level 8. Twelve levels
    // would otherwise take 168 and squeeze the name.
    EXPECT_EQ(processIndent(12), 112);
}

TEST(ProcessRowText, MenuTitles) {
    std::vector<std::string> titles;
    for (const int percent : cpuLimitChoices) {
        titles.push_back(cpuLimitChoiceTitle(percent));
    }
    // 100 % means one full core: 25 and 50 are parts of one, and 200 and 400 divide to 2 and 4
    // cores.
    EXPECT_EQ(titles, (std::vector<std::string>{
                          "At most 25 % (part of one core)", "At most 50 % (part of one core)",
                          "At most 100 % (one core)", "At most 200 % (2 cores)",
                          "At most 400 % (4 cores)"}));
    EXPECT_EQ(policyBadgeText(PolicyKind::throttle), "slowed down");
    EXPECT_EQ(policyBadgeText(PolicyKind::background), "low priority");
    EXPECT_EQ(policyBadgeText(PolicyKind::nice), "low priority");
    auto editor = process(3, "Editor Worker");
    editor.appName = "Editor";
    // A limit is set for an app, so its title uses the app name, while the actions label names the
    // single process.
    EXPECT_EQ(cpuLimitMenuTitle(editor), "Limit CPU of Editor");
    EXPECT_EQ(processActionsLabel(editor), "Actions for Editor Worker");
}

} // namespace
} // namespace orvane
