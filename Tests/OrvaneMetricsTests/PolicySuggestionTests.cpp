/*
 * Checks which background processes a built-in performance profile proposes to slow down, and in
 * what words. Small builders make a process sample, a protection context and a system snapshot; a
 * profile turns snapshot and context into suggestions, and the tests compare the pids of their
 * targets. The battery or thermal state opens the gate first, then a CPU threshold selects, then
 * protection rules remove processes. The last tests fix the texts, ids and JSON form that a
 * suggestion carries to its readers.
 */
#include "OrvaneMetrics/Policies/PerformanceProfile.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

// Shared by the samples and the context, so a built process counts as the current user's own
// unless a test changes its uid.
constexpr std::uint32_t userID = 501;

// The start time is derived from the pid, 7000 + pid, so pid 42 starts at 7042 and identities stay
// distinct and predictable. Without a name the process becomes "job42". A cpu of nullopt stands
// for a rate that is not known, which is different from 0.
ProcessSample busy(std::int32_t pid, std::optional<double> cpu, std::string name = "") {
    ProcessSample sample;
    sample.identity = {pid, 7000 + static_cast<std::uint64_t>(pid)};
    sample.uid = userID;
    sample.name = name.empty() ? "job" + std::to_string(pid) : std::move(name);
    sample.appName = sample.name;
    sample.executablePath = "/home/me/bin/" + sample.name;
    sample.cpuPercent = cpu;
    sample.intervalSeconds = 5;
    return sample;
}

// No pid is set as frontmost although the session could tell it, so the wording "in the
// background" is justified. Pid 99 is reserved for the program itself; a sample with that pid is
// protected.
ProtectionContext context() {
    ProtectionContext context;
    context.currentUID = userID;
    context.selfPID = 99;
    context.frontmostKnowable = true;
    return context;
}

// The defaults open the battery gate and keep the thermal one shut, so a test of the thermal gate
// has to pass its state explicitly.
SystemSnapshot snapshot(std::vector<ProcessSample> processes,
                        ChargingState battery = ChargingState::discharging,
                        ThermalStateLevel thermal = ThermalStateLevel::nominal) {
    SystemSnapshot snapshot = SystemSnapshot::empty();
    snapshot.processes = std::move(processes);
    snapshot.battery.state = battery;
    snapshot.thermal.state = thermal;
    return snapshot;
}

// Keeps the order of the suggestions, which some tests depend on. A suggestion without a target
// shows up as -1, so it cannot vanish unnoticed from a comparison.
std::vector<std::int32_t> pids(const std::vector<PolicySuggestion>& suggestions) {
    std::vector<std::int32_t> result;
    for (const auto& suggestion : suggestions) {
        result.push_back(suggestion.target ? suggestion.target->pid : -1);
    }
    return result;
}

PerformanceProfile profile(PerformanceProfileID id) {
    return PerformanceProfile::builtIn(id);
}

TEST(PolicySuggestions, ProfilesWithoutAThresholdProposeNothing) {
    // Discharging, critically hot and at 900 % CPU: this snapshot meets the conditions of both
    // batterySaver and quietCool, so an empty answer can only come from the profile itself.
    const auto hot =
        snapshot({busy(10, 900)}, ChargingState::discharging, ThermalStateLevel::critical);
    for (auto id : {PerformanceProfileID::balanced, PerformanceProfileID::performance,
                    PerformanceProfileID::developer, PerformanceProfileID::custom}) {
        EXPECT_TRUE(profile(id).suggestions(hot, context()).empty()) << rawValue(id);
    }
}

TEST(PolicySuggestions, BatterySaverOnlyWhileDischargingFromItsThreshold) {
    const auto saver = profile(PerformanceProfileID::batterySaver);
    // The threshold of 30 is inclusive: 30 is proposed, 29.9 is not, and a process with an unknown
    // rate is passed over rather than treated as busy or idle.
    const std::vector<ProcessSample> processes{busy(10, 30), busy(11, 29.9), busy(12, {})};
    EXPECT_EQ(pids(saver.suggestions(snapshot(processes), context())),
              std::vector<std::int32_t>{10});
    // An unknown charging state counts as not discharging, so a machine that cannot report its
    // battery gets no proposals from this profile.
    for (auto state : {ChargingState::charging, ChargingState::full, ChargingState::onACNotCharging,
                       ChargingState::unknown}) {
        EXPECT_TRUE(saver.suggestions(snapshot(processes, state), context()).empty())
            << rawValue(state);
    }
}

TEST(PolicySuggestions, QuietCoolFromFairOnAtMostFiveHighestFirstInStableOrder) {
    const auto quiet = profile(PerformanceProfileID::quietCool);
    // Seven of the eight reach 50; pid 16 at 49.9 does not. Sorted by load they are 90, 80, 70,
    // 60, 55, 50, 50, and the cut after five drops both processes at exactly 50.
    const std::vector<ProcessSample> processes{busy(10, 50),   busy(11, 80), busy(12, 60),
                                               busy(13, 50),   busy(14, 90), busy(15, 70),
                                               busy(16, 49.9), busy(17, 55)};
    EXPECT_TRUE(quiet.suggestions(snapshot(processes), context()).empty());
    // The battery is charging here, which shows that this profile goes by temperature alone.
    for (auto state :
         {ThermalStateLevel::fair, ThermalStateLevel::serious, ThermalStateLevel::critical}) {
        EXPECT_EQ(
            pids(quiet.suggestions(snapshot(processes, ChargingState::charging, state), context())),
            (std::vector<std::int32_t>{14, 11, 15, 12, 17}));
    }
    // Equal loads keep their order in the snapshot: 21 leads with 70, then 20 stays ahead of 22.
    // An unstable sort could swap them between two refreshes.
    const std::vector<ProcessSample> ties{busy(20, 50), busy(21, 70), busy(22, 50)};
    EXPECT_EQ(pids(quiet.suggestions(
                  snapshot(ties, ChargingState::charging, ThermalStateLevel::fair), context())),
              (std::vector<std::int32_t>{21, 20, 22}));
}

TEST(PolicySuggestions, TheFrontmostAndProtectedProcessesNeverAppear) {
    const auto saver = profile(PerformanceProfileID::batterySaver);
    // Each of the excluded processes has 99 % CPU, so load cannot be what removes it: pid 12
    // belongs to another user, 99 is the program itself, 11 is in front, and 13 and 14 are
    // protected by name. Pid 10 remains as the control.
    auto other = busy(12, 99);
    other.uid = 0;
    auto self = busy(99, 99);
    const std::vector<ProcessSample> processes{busy(10, 99),
                                               busy(11, 99),
                                               other,
                                               self,
                                               busy(13, 99, "gnome-shell"),
                                               busy(14, 99, "pipewire")};
    auto front = context();
    front.frontmostPID = 11;
    const auto suggestions = saver.suggestions(snapshot(processes), front);
    EXPECT_EQ(pids(suggestions), std::vector<std::int32_t>{10});
}

TEST(PolicySuggestions, TextsRoundToTheNearestWholeNumberAndTheIdNamesTheProcess) {
    const auto saver = profile(PerformanceProfileID::batterySaver);
    // 42.6 tells rounding from truncation: the texts must say 43, not 42. The "5 s" in the
    // evidence is the sample's interval.
    const auto suggestions = saver.suggestions(snapshot({busy(42, 42.6, "backup")}), context());
    ASSERT_EQ(suggestions.size(), 1U);
    const auto& suggestion = suggestions.front();
    EXPECT_EQ(suggestion.kind, PolicySuggestion::Kind::lowerPriority);
    EXPECT_EQ(suggestion.title, "Lower the priority of backup");
    EXPECT_EQ(suggestion.reason, "backup is using 43 % CPU in the background. Lowering its "
                                 "priority is reversible and takes effect only if you approve it.");
    ASSERT_EQ(suggestion.evidence.size(), 1U);
    EXPECT_EQ(suggestion.evidence[0],
              (Evidence{"process", "backup pid 42: 43 % CPU over 5 s", "/proc/<pid>/stat"}));
    // Kind, pid and start time. With the start time in it, a later process that reuses pid 42 gets
    // a different id.
    EXPECT_EQ(suggestion.id(), "lowerPriority:42:7042");

    // Where the session cannot tell the app in front, nothing claims the process is in the
    // background.
    auto unknowable = context();
    unknowable.frontmostKnowable = false;
    const auto unsure = saver.suggestions(snapshot({busy(42, 42.6, "backup")}), unknowable);
    ASSERT_EQ(unsure.size(), 1U);
    EXPECT_EQ(unsure.front().reason,
              "backup is using 43 % CPU; the app in front cannot be known in this session, so it "
              "may be the one you are using. Lowering its priority is reversible and takes "
              "effect only if you approve it.");

    // Without a target there is no process to name, so the title takes its place in the id.
    const PolicySuggestion untargeted{.kind = PolicySuggestion::Kind::reduceSampling,
                                      .title = "Sample less often"};
    EXPECT_EQ(untargeted.id(), "reduceSampling:Sample less often");
}

TEST(PolicySuggestions, JSONFormLeavesAnAbsentTargetOutAndRefusesUnknownKinds) {
    // The evidence's last field is absent as well, so the round trip also covers a missing
    // optional inside a list.
    const PolicySuggestion untargeted{.kind = PolicySuggestion::Kind::reviewProcess,
                                      .title = "t",
                                      .reason = "r",
                                      .evidence = {{"k", "d", std::nullopt}}};
    const auto json = JSONValue::from(untargeted);
    EXPECT_EQ(json["target"], nullptr);
    EXPECT_EQ(json.decode<PolicySuggestion>(), untargeted);
    auto targeted = untargeted;
    targeted.target = ProcessIdentity{5, 6};
    EXPECT_EQ(JSONValue::from(targeted).decode<PolicySuggestion>(), targeted);
    // The other required fields are present, so the unknown kind is what makes decoding throw
    // instead of falling back to some default.
    EXPECT_THROW(
        (void)JSONValue::parse(R"({"kind":"raisePriority","title":"t","reason":"r","evidence":[]})")
            .decode<PolicySuggestion>(),
        JSONDecodingError);
    // The text form of a kind has to map back to the same kind, or stored suggestions could not be
    // read again.
    for (auto kind : allPolicySuggestionKinds) {
        EXPECT_EQ(policySuggestionKind(rawValue(kind)), kind);
    }
}

} // namespace
} // namespace orvane
