/*
 * Pins down how a per-app CPU limit is built, matched, stored and turned into run fractions. A
 * rule is normalised when it is constructed, the store keeps such rules in the cpu_limits table,
 * and the governor takes rules, process samples and the fractions now in force and returns a
 * target for each process that an enabled rule matches. The two helpers at the top give samples
 * and rules a fixed identity and date, so results can be compared exactly or looked up by id.
 * Store tests each open their own database; rule and governor tests share no state.
 */
#include "OrvaneCore/Database/Database.hpp"
#include "OrvaneMetrics/CPULimits/CPULimitGovernor.hpp"
#include "OrvaneMetrics/CPULimits/CPULimitStore.hpp"
#include "OrvaneMetrics/Policies/PolicyFailure.hpp"
#include "Support/TemporaryFolder.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace orvane {
namespace {

ProcessSample process(std::int32_t pid, std::optional<double> cpu, std::string name = "worker",
                      std::string appName = "Worker") {
    ProcessSample sample;
    // The second part of the identity is derived from the pid, so two samples with the same pid
    // have the same id(). The governor tests rely on this: the id of process(7, 0) finds the
    // fraction of process(7, 200).
    sample.identity = {pid, 1000 + static_cast<std::uint64_t>(pid)};
    sample.name = std::move(name);
    sample.appName = std::move(appName);
    sample.cpuPercent = cpu;
    return sample;
}

CPULimitRule rule(const std::string& app, double limit, bool enabled = true) {
    // The date is fixed because it takes part in comparing rules; with the current time, two rules
    // built alike would differ.
    return CPULimitRule(app, limit, enabled, Date(1000));
}

TEST(CPULimitRule, TrimsBlanksButNotLineBreaksAndClampsTheLimit) {
    const auto safari = rule("  Safari\t", 100);
    EXPECT_EQ(safari.app, "Safari");
    EXPECT_EQ(safari.key, "safari");
    EXPECT_EQ(safari.id(), "safari");
    EXPECT_EQ(rule("Safari\n", 100).app, "Safari\n");
    // Lower-casing reaches beyond ASCII: Ä becomes ä in the key, while app keeps the spelling it
    // was given.
    EXPECT_EQ(rule("Ärger App", 100).key, "ärger app");

    // Each pair is the limit given and the limit kept. Both ends of 5 to 1600 are allowed values,
    // and a negative number is raised to 5 like any other that is too small.
    const std::pair<double, double> limits[] = {
        {2, 5}, {5, 5}, {1600, 1600}, {5000, 1600}, {-3, 5}};
    for (const auto& [given, kept] : limits) {
        EXPECT_EQ(rule("x", given).limitPercent, kept) << given;
    }
}

TEST(CPULimitRule, ANonFiniteLimitIsRefusedNotClamped) {
    for (double limit :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
          -std::numeric_limits<double>::infinity()}) {
        try {
            (void)rule("Safari", limit);
            // Reached only when the constructor did not throw. Without it the test would pass for
            // a limit that was quietly accepted.
            ADD_FAILURE() << limit;
        } catch (const PolicyFailure& failure) {
            EXPECT_EQ(failure.reason(), PolicyFailure::Reason::invalidParameter);
            EXPECT_STREQ(failure.what(), "The CPU limit must be a number from 5 to 1600 percent; "
                                         "no rule was changed.");
        }
    }
}

TEST(CPULimitRule, MatchesByNameIdentifierAndBundleInThatOrder) {
    struct Case {
        const char* key;
        const char* appName;
        const char* name;
        std::optional<std::string> bundleID;
        std::optional<std::string> bundlePath;
        bool matches;
    };
    // An identifier matches a key when it is equal or continues after a dot, so com.example takes
    // com.example.tool but not com.examples.tool. A key without a dot, such as com, must equal the
    // whole identifier, or it would catch nearly everything. For a path, the last component
    // without .app is compared.
    const Case cases[] = {
        {"code", "Code", "other", {}, {}, true},
        {"code", "Other", "CODE", {}, {}, true},
        {"code", "Other", "other", {}, {}, false},
        {"com.example.app", "x", "y", "com.example.app", {}, true},
        {"com.example.app", "x", "y", "COM.Example.App.agent", {}, true},
        {"com.example.app", "x", "y", "com.example.apple", {}, false},
        {"com.example", "x", "y", "com.examples.tool", {}, false},
        {"com.example", "x", "y", "com.example.tool", {}, true},
        {"com", "x", "y", "com.example.tool", {}, false},
        {"com", "x", "y", "com", {}, true},
        {"visual studio code", "x", "y", {}, "/Applications/Visual Studio Code.app", true},
        {"visual studio code.app", "x", "y", {}, "/Applications/Visual Studio Code.app", false},
    };
    for (const auto& c : cases) {
        auto sample = process(10, 1, c.name, c.appName);
        sample.bundleID = c.bundleID;
        sample.bundlePath = c.bundlePath;
        EXPECT_EQ(rule(c.key, 100).matches(sample), c.matches) << c.key << " / " << c.appName;
        // Matching ignores the enabled flag. Leaving disabled rules out is the work of
        // CPULimitGovernor::plan, so a caller of matches() must check the flag itself.
        EXPECT_EQ(rule(c.key, 100, false).matches(sample), c.matches) << "disabled " << c.key;
    }
}

TEST(CPULimitRule, JSONRoundTripKeepsTheValuesAsTheyAre) {
    const auto original = rule("Safari", 250);
    EXPECT_EQ(JSONValue::from(original).decode<CPULimitRule>(), original);
    // Decoding does not go through the normalising constructor: the upper-case key, the blanks
    // around the name and the limit of 2 all survive, where rule(" A ", 2) would give "a", "A" and
    // 5.
    auto unclamped = JSONValue::parse(
        R"({"key":"K","app":" A ","limitPercent":2,"enabled":false,"createdAt":5})");
    const auto decoded = unclamped.decode<CPULimitRule>();
    EXPECT_EQ(decoded.key, "K");
    EXPECT_EQ(decoded.app, " A ");
    EXPECT_EQ(decoded.limitPercent, 2);
    // Here createdAt is missing. A missing field is an error and gets no default value.
    EXPECT_THROW((void)JSONValue::parse(R"({"key":"k","app":"a","limitPercent":2,"enabled":true})")
                     .decode<CPULimitRule>(),
                 JSONDecodingError);
}

class CPULimitStoreTest : public ::testing::Test {
protected:
    // The database is a file inside the test's own folder. db is declared after folder and so is
    // released first, before the folder object goes.
    void SetUp() override { db = Database::open(folder.path() / "orvane.sqlite"); }
    testing::TemporaryFolder folder;
    std::shared_ptr<Database> db;
};

TEST_F(CPULimitStoreTest, RulesComeBackInByteOrderOfTheirNamesAndReplaceByKey) {
    CPULimitStore store(db);
    store.set(rule("chrome", 200));
    store.set(rule("Zoom", 50));
    store.set(CPULimitRule("Safari", 100, false, Date(1234.5)));
    auto all = store.all();
    ASSERT_EQ(all.size(), 3U);
    // Byte order puts capitals before small letters: S, then Z, then c. An order that ignores case
    // would have put chrome first.
    EXPECT_EQ(all[0].app, "Safari");
    EXPECT_EQ(all[1].app, "Zoom");
    EXPECT_EQ(all[2].app, "chrome");
    EXPECT_EQ(all[0], CPULimitRule("Safari", 100, false, Date(1234.5)));

    // SAFARI has the same key as the stored Safari, so the row is replaced as a whole: name,
    // limit, flag and date all come from the new rule and the count stays at three.
    store.set(CPULimitRule("SAFARI", 300, true, Date(99)));
    all = store.all();
    ASSERT_EQ(all.size(), 3U);
    EXPECT_EQ(all[0], CPULimitRule("SAFARI", 300, true, Date(99)));
}

TEST_F(CPULimitStoreTest, RemovalTrimsTheNameAndSaysWhetherARuleWasThere) {
    CPULimitStore store(db);
    store.set(rule("Safari", 100));
    EXPECT_FALSE(store.remove("Chrome"));
    EXPECT_EQ(store.all().size(), 1U);
    EXPECT_TRUE(store.remove(" Safari "));
    EXPECT_TRUE(store.all().empty());
    EXPECT_FALSE(store.remove("Safari"));
}

TEST_F(CPULimitStoreTest, RowsThatAreNoRuleAreLeftOutAndOddColumnsReadLeniently) {
    CPULimitStore store(db);
    // The limit is text that is no number, so the whole row is dropped. The same happens to row d,
    // whose name is a blob instead of text.
    db->execute("INSERT INTO cpu_limits VALUES ('a', 'A', 'lots', 1, 10)");
    // This row is kept and repaired: the name is trimmed, 2 is raised to 5, the flag reads as true
    // and the unusable date becomes Date(0). A row read from the table is therefore normalised,
    // unlike one decoded from JSON.
    db->execute("INSERT INTO cpu_limits VALUES ('b', '  B ', 2, 'yes', 'then')");
    db->execute("INSERT INTO cpu_limits VALUES ('c', 'C', 9000.5, 0, 7)");
    db->execute("INSERT INTO cpu_limits VALUES ('d', X'44', 100, 1, 7)");
    db->execute("INSERT INTO cpu_limits VALUES ('e', 'E', 100, 0.4, 7)");
    const auto all = store.all();
    ASSERT_EQ(all.size(), 3U);
    EXPECT_EQ(all[0], CPULimitRule("B", 5, true, Date(0)));
    EXPECT_EQ(all[1], CPULimitRule("C", 1600, false, Date(7)));
    EXPECT_EQ(all[2].app, "E");
    EXPECT_FALSE(all[2].enabled) << "0.4 truncates to 0";
}

TEST_F(CPULimitStoreTest, AFailingQueryGivesNoRulesAndAFailingRemovalSaysFalse) {
    CPULimitStore store(db);
    store.set(rule("Safari", 100));
    // The view takes the table's name but has only a column x and cannot be written to, so
    // reading, deleting and inserting all fail. The first two report this through their result;
    // set() throws, so a rule that was not saved cannot go unnoticed.
    db->executeScript("DROP TABLE cpu_limits; CREATE VIEW cpu_limits AS SELECT 1 AS x;");
    EXPECT_TRUE(store.all().empty());
    EXPECT_FALSE(store.remove("Safari"));
    EXPECT_THROW(store.set(rule("Safari", 100)), DatabaseError);
}

TEST(CPULimitGovernor, TheWorkedExampleConvergesAndReturnsToOneInAStep) {
    const std::vector<CPULimitRule> rules{rule("Worker", 100)};
    auto plan = [&](double cpu, std::map<std::string, double> current) {
        auto targets = CPULimitGovernor::plan(rules, {process(7, cpu)}, current);
        // EXPECT_EQ lets the test run on, so the next line must not call front() on an empty
        // vector. The -1 lies outside the range of fractions and makes the caller's check fail as
        // well.
        EXPECT_EQ(targets.size(), 1U);
        return targets.empty() ? -1.0 : targets.front().runFraction;
    };
    const auto key = process(7, 0).id();
    // Demand is usage divided by the current fraction, and each step covers 0.6 of the way to
    // limit / demand. Usage 200 at full speed gives a goal of 0.5 and 1 - 0.6 × 0.5 = 0.7. Then
    // 140 / 0.7 is again 200, so 0.7 - 0.6 × 0.2 = 0.58, and next 0.58 - 0.6 × 0.08 = 0.532.
    EXPECT_NEAR(plan(200, {}), 0.7, 1e-12);
    EXPECT_NEAR(plan(140, {{key, 0.7}}), 0.58, 1e-12);
    EXPECT_NEAR(plan(116, {{key, 0.58}}), 0.532, 1e-12);
    // Demand is 25 / 0.5 = 50, below the limit of 100. The way back up is not smoothed: the
    // process gets its full share at once.
    EXPECT_EQ(plan(25, {{key, 0.5}}), 1.0);
}

TEST(CPULimitGovernor, FractionBoundaries) {
    struct Case {
        const char* title;
        std::optional<double> cpu;
        std::optional<double> current;
        double limit;
        double expected;
    };
    const Case cases[] = {
        {"within headroom", 80, {}, 100, 1},
        {"goal of one", 95, {}, 100, 1},
        {"no value counts 0", {}, {}, 100, 1},
        // m = 1, goal = 100/250 = 0.4: f = 1 - 0.6 × 0.6 = 0.64.
        {"plain step", 250, {}, 100, 0.64},
        // demand = 100 / 0.05, not / 0.01; goal = 0.05; f = 0.01 + 0.6 × 0.04 = 0.034 → floor.
        {"floored divisor, floored result", 100, 0.01, 100, 0.05},
        // f = 0.975 snaps to 1: m = 1, goal 230 / 240: 1 - 0.6 × 0.041666… = 0.975.
        {"snap above 0.97", 240, {}, 230, 1},
    };
    for (const auto& c : cases) {
        std::map<std::string, double> current;
        // A process without an entry in the map counts as running at full speed, which is the m =
        // 1 of the worked numbers.
        if (c.current) {
            current[process(7, 0).id()] = *c.current;
        }
        const auto targets =
            CPULimitGovernor::plan({rule("Worker", c.limit)}, {process(7, c.cpu)}, current);
        ASSERT_EQ(targets.size(), 1U) << c.title;
        EXPECT_NEAR(targets[0].runFraction, c.expected, 1e-9) << c.title;
    }
    // 0.97 itself stays: m = 1 and goal 95 / 100 give 1 - 0.6 × 0.05.
    const auto stays = CPULimitGovernor::plan({rule("Worker", 95)}, {process(7, 100)}, {});
    ASSERT_EQ(stays.size(), 1U);
    EXPECT_NEAR(stays[0].runFraction, 0.97, 1e-9);
}

TEST(CPULimitGovernor, RulesInOrderProcessesInOrderOneFractionPerRule) {
    const std::vector<ProcessSample> processes{process(1, 150), process(2, 50, "other", "Other"),
                                               process(3, 50)};
    // The order of the targets follows this list first and the process list second: Other gives
    // pid 2, then worker gives pids 1 and 3. Off is disabled and nobody matches no process, so
    // neither adds a target.
    const std::vector<CPULimitRule> rules{rule("Other", 10), rule("Off", 5, false),
                                          rule("worker", 100), rule("nobody", 5)};
    const auto targets = CPULimitGovernor::plan(rules, processes, {});
    ASSERT_EQ(targets.size(), 3U);
    EXPECT_EQ(targets[0].process.identity.pid, 2);
    EXPECT_EQ(targets[0].rule.key, "other");
    EXPECT_EQ(targets[1].process.identity.pid, 1);
    EXPECT_EQ(targets[2].process.identity.pid, 3);
    // Worker uses 200 together: both get 0.7.
    EXPECT_NEAR(targets[1].runFraction, 0.7, 1e-12);
    // Compared exactly, because the fraction is worked out once per rule from the summed usage and
    // not once per process.
    EXPECT_EQ(targets[1].runFraction, targets[2].runFraction);

    EXPECT_TRUE(CPULimitGovernor::plan({}, processes, {}).empty());
    EXPECT_TRUE(CPULimitGovernor::plan({rule("worker", 5, false)}, processes, {}).empty());
    EXPECT_TRUE(CPULimitGovernor::plan({rule("nobody", 5)}, processes, {}).empty());
}

} // namespace
} // namespace orvane
