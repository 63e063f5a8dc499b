/*
 * Checks the decisions and wordings around policies, CPU limits and process details without
 * opening a window or starting a process. tool() gives a sample that may be managed, context() a
 * protection context that fits it, and policy() an active policy tied to a sample; the tests
 * change a few fields and compare the texts that result. Pid and start time together identify a
 * process throughout: a policy, a live sample or a suggestion is matched only when both agree, so
 * a reused pid finds nothing.
 */
#include "OrvaneApp/Views/Activity/PolicyPanelText.hpp"
#include "OrvaneApp/Views/Activity/ProcessDetailText.hpp"
#include "OrvaneApp/Views/Activity/ProcessPolicyRules.hpp"
#include "OrvaneCore/Text/Format.hpp"
#include "OrvaneMetrics/Policies/ProcessPolicyEngine.hpp"

#include <QString>
#include <gtest/gtest.h>

namespace orvane {
namespace {

// Shared by tool() and context(). Once the two differ, the ownership protection applies and the
// menu offers no policy.
constexpr std::uint32_t me = 1000;

// The start time is 77 whatever the pid, so tool(5) and tool() differ in the pid alone. Owner and
// path are filled in because a foreign uid or a missing path would turn the policy menu into a
// single "Protected" entry.
ProcessSample tool(int pid = 4242) {
    ProcessSample sample;
    sample.identity = {pid, 77};
    sample.parentPID = 1;
    sample.uid = me;
    sample.name = "render";
    sample.appName = "render";
    sample.executablePath = "/home/me/bin/render";
    sample.isOwnedByCurrentUser = true;
    return sample;
}

// Names no app in front, which leaves throttling open. Pid 99 matters only to a sample that is
// given that pid.
ProtectionContext context() {
    ProtectionContext made;
    made.currentUID = me;
    made.selfPID = 99;
    return made;
}

// Copies pid and start time, since activePolicyOf() needs both to match. Run fraction and times
// keep their defaults, which the panel tests rely on.
ActivePolicy policy(PolicyKind kind, const ProcessSample& process) {
    ActivePolicy made;
    made.pid = process.identity.pid;
    made.startTime = process.identity.startTime;
    made.name = process.name;
    made.kind = kind;
    return made;
}

// Adds the enabled state to the title, so one comparison covers wording, order and whether an
// entry can be chosen.
std::vector<std::string> titles(const std::vector<PolicyMenuEntry>& entries) {
    std::vector<std::string> made;
    for (const auto& entry : entries) {
        made.push_back(entry.title + (entry.enabled() ? "" : " [off]"));
    }
    return made;
}

TEST(ProcessPolicyRules, MenuEntriesByPolicyProtectionAndSetting) {
    // Having 4242 in front blocks throttling alone; the background entry stays available.
    auto front = context();
    front.frontmostPID = 4242;
    auto self = tool();
    self.identity.pid = 99;
    auto theirs = tool();
    theirs.uid = 1001;
    auto unknown = tool();
    unknown.executablePath.reset();
    struct Case {
        const char* name;
        ProcessSample process;
        std::optional<PolicyKind> active;
        bool throttling;
        ProtectionContext context;
        std::vector<std::string> titles;
    };
    // An active policy wins over everything else: the menu then offers its removal, even for a
    // process that is protected now or with throttling switched off. Next, a protected process
    // gets one disabled entry with the reason. Otherwise both policies are listed, background
    // first, and throttling can be disabled on its own. With the setting off and the app in front
    // as well, the setting is the reason shown.
    const Case cases[] = {
        {"throttled, even when protected now",
         self,
         PolicyKind::throttle,
         true,
         context(),
         {"Remove cpu throttling"}},
        {"background",
         tool(),
         PolicyKind::background,
         false,
         context(),
         {"Remove background priority"}},
        {"nice", tool(), PolicyKind::nice, false, context(), {"Remove lower priority (nice)"}},
        {"itself",
         self,
         std::nullopt,
         true,
         context(),
         {"Protected: Kestrin never applies policies to itself. [off]"}},
        {"another user",
         theirs,
         std::nullopt,
         true,
         context(),
         {"Protected: Owned by another user (uid 1001); Kestrin only manages your own processes "
          "and never elevates. [off]"}},
        {"no path",
         unknown,
         std::nullopt,
         true,
         context(),
         {"Protected: Executable path is unknown; refusing to act on a process that cannot be "
          "identified. [off]"}},
        {"throttling off",
         tool(),
         std::nullopt,
         false,
         front,
         {"Run at background priority…", "CPU throttling is off (enable in Settings) [off]"}},
        {"the app in front",
         tool(),
         std::nullopt,
         true,
         front,
         {"Run at background priority…",
          "Cannot throttle: This is the app you are using right now. [off]"}},
        {"free",
         tool(),
         std::nullopt,
         true,
         context(),
         {"Run at background priority…", "Throttle CPU (experimental)…"}},
    };
    for (const auto& one : cases) {
        const auto active =
            one.active ? std::optional(policy(*one.active, one.process)) : std::nullopt;
        EXPECT_EQ(titles(policyMenuEntries(one.process, active, one.throttling, one.context)),
                  one.titles)
            << one.name;
    }
    // Titles do not show what an entry does when chosen, so request and removes are checked
    // directly. The indexes rely on the background entry coming first.
    const auto free = policyMenuEntries(tool(), std::nullopt, true, context());
    EXPECT_EQ(free[0].request, PolicyKind::background);
    EXPECT_EQ(free[1].request, PolicyKind::throttle);
    EXPECT_TRUE(
        policyMenuEntries(tool(), policy(PolicyKind::nice, tool()), true, context())[0].removes);
}

TEST(ProcessPolicyRules, TheActivePolicyIsThatOfTheSameProcess) {
    auto later = tool();
    later.identity.startTime = 78;
    // Both policies carry pid 4242, and the one with the other start time comes first. A lookup by
    // pid alone would return the throttle.
    const std::vector<ActivePolicy> policies{policy(PolicyKind::throttle, later),
                                             policy(PolicyKind::background, tool())};
    EXPECT_EQ(activePolicyOf(tool(), policies)->kind, PolicyKind::background);
    // The start time 77 agrees here, but the pid does not, so the start time alone is not enough
    // either.
    EXPECT_EQ(activePolicyOf(tool(5), policies), std::nullopt);
}

TEST(ProcessPolicyRules, ConfirmationTexts) {
    EXPECT_EQ(policyConfirmTitle(PolicyKind::throttle, tool()), "Throttle render?");
    EXPECT_EQ(policyConfirmTitle(PolicyKind::background, tool()),
              "Run render at background priority?");
    EXPECT_EQ(policyConfirmSubtitle(tool()), "PID 4242 · /home/me/bin/render");
    auto unknown = tool();
    unknown.executablePath.reset();
    // Without a path the process name takes its place, so the subtitle still says which process is
    // meant.
    EXPECT_EQ(policyConfirmSubtitle(unknown), "PID 4242 · render");
    EXPECT_EQ(policyConfirmButton(PolicyKind::throttle), "Throttle");
    EXPECT_EQ(policyConfirmButton(PolicyKind::background), "Lower priority");
    EXPECT_EQ(runShareText(0.5), "50% of the time");
    // 0.1 * 7 is slightly off 0.7 in binary and must still read 70. The share is cut to whole
    // percent rather than rounded, as 0.299 giving 29 shows.
    EXPECT_EQ(runShareText(0.1 * 7), "70% of the time") << "a slider step";
    EXPECT_EQ(runShareText(0.299), "29% of the time");
}

TEST(ProcessDetailText, RowsFollowTheSampleAndFallBackToTheirTexts) {
    auto sample = tool();
    sample.parentPID = 1;
    // This start time counts microseconds since the epoch; dropping six zeros gives the seconds of
    // the date beside it.
    sample.identity.startTime = 1'765'000'000'000'000; // Dec 6, 2025, 05:46:40 UTC
    sample.bundleID = "org.example.render";
    sample.cpuPercent = 12.345;
    sample.intervalSeconds = 5.2;
    // Switches the label of the memory row between "Resident memory" and "Memory footprint".
    sample.memoryIsRSS = true;
    sample.memoryBytes = 2048;
    // The write rate stays unset. The detail row shows it as 0 next to the known read rate,
    // whereas the list's disk cell shows a dash when one rate is missing.
    sample.diskReadBytesPerSec = 2'500'000;
    sample.powerMilliwatts = 1234;
    sample.wakeupsPerSec = 0.4;
    const auto rows = processDetailRows(sample);
    // The checks below address rows by position, so a wrong count has to end the test before a
    // missing row is read.
    ASSERT_EQ(rows.size(), 11u);
    EXPECT_EQ(rows[0], (ProcessDetailRow{"PID · parent", "4242 · 1"}));
    EXPECT_EQ(rows[1].value.substr(0, 13), "Dec 6, 2025, ");
    EXPECT_NE(rows[1].value.find(":46:40"), std::string::npos) << rows[1].value;
    EXPECT_EQ(rows[2].value, "render (org.example.render)");
    EXPECT_EQ(rows[3], (ProcessDetailRow{"Path", "/home/me/bin/render", true}));
    EXPECT_EQ(rows[4].value, Format::percent(12.345, 1) + " over 5 s");
    EXPECT_EQ(rows[5].value, "—");
    EXPECT_EQ(rows[6].key, "Resident memory");
    EXPECT_EQ(rows[7].value,
              "read " + Format::bytes(2'500'000.0) + "/s · write " + Format::bytes(0.0) + "/s");
    // 1234 milliwatts are written as watts with two decimals here; the list's energy cell shows
    // 1300 as 1.3 W.
    EXPECT_EQ(rows[8].value, "1.23 W");
    EXPECT_EQ(rows[9].value, "0 /s");
    EXPECT_EQ(rows[10].value, "not attributed (see Network)");

    // A sample without readings: the rows keep their places, and each explains the gap in its own
    // words.
    const auto bare = processDetailRows(ProcessSample{});
    EXPECT_EQ(bare[3].value, "not readable");
    EXPECT_EQ(bare[4].value, "not measurable");
    EXPECT_EQ(bare[6].key, "Memory footprint");
    EXPECT_EQ(bare[7].value, "not available for this process");
    EXPECT_EQ(bare[8].value, "not reported");

    auto moved = tool();
    moved.cpuPercent = 3;
    // tool(5) comes first with the same start time, so the lookup has to compare pids too. What
    // comes back is the new sample with its 3 %, not the one passed in.
    EXPECT_EQ(liveProcess(tool(), {tool(5), moved})->cpuPercent, 3);
    auto reused = tool();
    reused.identity.startTime = 78;
    EXPECT_EQ(liveProcess(tool(), {reused}), std::nullopt) << "a reused pid has exited";
}

// The key is the app name in lower case. QString does the conversion because it also handles
// letters outside ASCII.
CPULimitRule rule(std::string app, double percent) {
    CPULimitRule made;
    made.app = app;
    made.key = QString::fromStdString(app).toLower().toStdString();
    made.limitPercent = percent;
    return made;
}

TEST(PolicyPanelText, CPULimitRows) {
    auto busy = tool();
    busy.name = busy.appName = "Safari";
    busy.cpuPercent = 20.5;
    auto idle = busy;
    idle.cpuPercent.reset();
    EXPECT_EQ(cpuLimitUseText(rule("Safari", 50), {}), "not running: applies when it starts");
    auto one = busy;
    one.cpuPercent = 37.8;
    // Cut, not rounded: 37.8 reads 37.
    EXPECT_EQ(cpuLimitUseText(rule("Safari", 50), {one}), "now 37 % in 1 process");
    // The figures are added before the cut: 20.5 + 20.5 is 41, while cutting first would give 40.
    // The process without a reading adds nothing to the sum but still counts as the third.
    EXPECT_EQ(cpuLimitUseText(rule("Safari", 50), {busy, busy, idle}), "now 41 % in 3 processes");
    // A limit that cannot reach a process says why, beside what the processes use.
    EXPECT_EQ(cpuLimitUseText(rule("Safari", 50), {one},
                              "Safari (pid 7): Owned by another user (uid 0)."),
              "now 37 % in 1 process · not limited: Safari (pid 7): Owned by another user "
              "(uid 0).");
    // With no process running there is nothing the limit could fail to reach, so the reason passed
    // in is dropped.
    EXPECT_EQ(cpuLimitUseText(rule("Safari", 50), {}, "Safari (pid 7): gone"),
              "not running: applies when it starts");
    EXPECT_EQ(cpuLimitText(rule("Safari", 150)), "at most 150 %");
    EXPECT_EQ(cpuLimitText(rule("Safari", 12.5)), "at most 12 %");
    // Blanks alone are no app name, while blanks around a name do not matter.
    EXPECT_FALSE(canSetCPULimit(" \t "));
    EXPECT_TRUE(canSetCPULimit(" Safari "));
    EXPECT_EQ(cpuLimitStepperText(55), "55 %");
}

TEST(PolicyPanelText, PolicyRowsAndSuggestions) {
    auto throttle = policy(PolicyKind::throttle, tool());
    // No run fraction was set, so this is the default of one half.
    EXPECT_EQ(describePolicy(throttle), "throttled to about 50% run time (approximate)");
    throttle.runFraction = 0.3;
    EXPECT_EQ(describePolicy(throttle), "throttled to about 30% run time (approximate)");
    throttle.runFraction = 0.299;
    EXPECT_EQ(describePolicy(throttle), "throttled to about 29% run time (approximate)");
    auto nice = policy(PolicyKind::nice, tool());
    EXPECT_EQ(describePolicy(nice), "nice 0");
    EXPECT_EQ(policyRowButton(nice), "Forget");
    EXPECT_EQ(policyRowButton(throttle), "Remove");

    throttle.appliedAt = Date(1'765'000'000);
    // Ends 1800 seconds after it was applied. A policy without an expiry, such as the background
    // one below, has no "ends" part in its line.
    throttle.expiresAt = Date(1'765'001'800);
    const auto line = policyRowLine(throttle);
    EXPECT_TRUE(line.starts_with("PID 4242 · throttled to about 29%")) << line;
    EXPECT_NE(line.find(" · since "), std::string::npos);
    EXPECT_NE(line.find(" · ends "), std::string::npos);
    EXPECT_EQ(policyRowLine(policy(PolicyKind::background, tool())).find(" · ends "),
              std::string::npos);

    PolicySuggestion suggestion;
    suggestion.target = tool().identity;
    // The suggestion names its process by identity, and tool(5) comes first with the same start
    // time, so the pid must be compared too.
    EXPECT_EQ(suggestionProcess(suggestion, {tool(5), tool()})->identity, tool().identity);
    auto reused = tool();
    reused.identity.startTime = 1;
    EXPECT_EQ(suggestionProcess(suggestion, {reused}), std::nullopt);
    // The target is running, yet this kind of suggestion yields no process, so the kind is
    // decisive before the lookup.
    suggestion.kind = PolicySuggestion::Kind::reviewProcess;
    EXPECT_EQ(suggestionProcess(suggestion, {tool()}), std::nullopt);
    // The same question as policyConfirmTitle() asks for the background policy.
    EXPECT_EQ(suggestionDialogTitle(tool()), "Run render at background priority?");
}

// Whether or not the session can tell the app in front (a Wayland one cannot), the texts say
// what Kestrin does and name the control that exists.
TEST(PolicyPanelText, BothSessionsNameWhatKestrinDoesAndTheControlThatExists) {
    // Built from the panel's own constant, so renaming the control without changing the sentence
    // that mentions it fails here.
    const std::string revertAll = std::string("\"") + PolicyPanelText::revertAll + "\"";
    for (const bool frontKnowable : {true, false}) {
        const std::string& sheet = ProcessPolicyEngine::throttlingLimitationsFor(frontKnowable);
        EXPECT_NE(sheet.find("Use " + revertAll + " to resume everything at once."),
                  std::string::npos)
            << frontKnowable;
        EXPECT_EQ(sheet.find("Emergency reset"), std::string::npos) << frontKnowable;
    }
    // Copies each text into a std::string, which the starts_with() and find() calls below need.
    for (const std::string limits :
         {PolicyPanelText::limitsText, PolicyPanelText::limitsTextWithoutFront}) {
        EXPECT_TRUE(limits.starts_with(
            "Kestrin limits by pausing and resuming the program, and sets no per-process memory "
            "cap."))
            << limits;
        EXPECT_EQ(limits.find("no hard CPU quota"), std::string::npos) << limits;
    }
    // Only the text for sessions that cannot tell the app in front is checked for this warning;
    // the loop above covers what both texts share.
    EXPECT_TRUE(std::string(PolicyPanelText::limitsTextWithoutFront)
                    .ends_with("The app in front cannot be known in this session, so it is not "
                               "spared."));
}

} // namespace
} // namespace orvane
