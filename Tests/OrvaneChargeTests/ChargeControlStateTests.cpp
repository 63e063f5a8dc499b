/*
 * Pins the pure decision that turns hardware facts, a probe, a daemon status and an installed flag
 * into one charge state, with a fixed clock and no files or processes. Small builders make probes
 * and statuses that differ from a good one in a single respect, and a table runs them through
 * deriveState. The remaining tests take the states and verifications themselves and check which
 * limits they offer and which actions they allow. The expected messages are compared in full, so a
 * change of wording in the manager has to be made here as well.
 */
#include "OrvaneCharge/ChargeControlManager.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

using State = ChargeControlState;
using Verification = ChargeHardwareVerification;

// Both the status builder and deriveState use this instant, so a status age is exact and does not
// depend on when the test runs.
constexpr double now = 1'765'000'000;

ChargeProbe probe(bool chargingKeys, std::optional<std::string> mechanism = std::nullopt,
                  std::optional<ChargeProbe::NativeLimit> native = std::nullopt,
                  std::optional<std::string> conflict = std::nullopt) {
    ChargeProbe result;
    result.version = 2;
    result.model = "Mac16,12";
    result.chargingKeys = chargingKeys;
    result.mechanism = std::move(mechanism);
    result.native = std::move(native);
    result.conflict = std::move(conflict);
    return result;
}

// The age is in seconds before now; a negative one gives a status dated in the future.
ChargeDaemonStatus status(double age, std::int64_t version = 2) {
    ChargeDaemonStatus result;
    result.version = version;
    result.updated = now - age;
    result.state = "holding";
    return result;
}

// The cases vary only in support and in the list of limits; the flag set to true and the 80 stay
// the same throughout.
ChargeProbe::NativeLimit native(bool supported, std::vector<std::int64_t> limits) {
    return {supported, true, 80, std::move(limits)};
}

const std::string noBattery = "This computer has no battery.";
const std::string noProbe = "The charge-control component could not query the battery's charge "
                            "controls on this computer.";
const std::string gated =
    "On this system version the computer's firmware lets only its maker's own software pause "
    "charging, and the system does not offer its built-in charge limit here, so Kestrin cannot "
    "hold a limit.";
const std::string noKeys =
    "This battery offers neither the kernel's inhibit-charge behaviour nor a "
    "charge-control threshold, so there is no verified way to pause "
    "charging.";
// Taken from the manager's own table, so the expected states carry the same note as the derived
// ones. The lookup runs during static initialisation and would throw before any test if the model
// were removed.
const Verification verified{
    Verification::Verified{ChargeControlManager::verifiedModels().at("Mac16,12")}};

// An empty probe stands for a daemon that gave no answer, an empty status for no status at hand;
// the other inputs are plain facts.
struct StateCase {
    const char* name;
    bool appleSilicon;
    bool battery;
    std::optional<ChargeProbe> probe;
    std::optional<ChargeDaemonStatus> status;
    bool installed;
    State expected;
};

// Several cases satisfy more than one rule on purpose, so they fix the precedence. A missing
// battery wins over a good probe and a fresh status; a missing probe wins over a running daemon;
// "gated" without charging keys wins over a conflict, while a conflict wins over a fresh status.
// Usable charging keys win over the "gated" mechanism, so that case still ends in Running.
TEST(ChargeControlState, RulesApplyInOrder) {
    // The verified table has one model, Mac16,12, so any other name with charging keys must come
    // out as present but unverified.
    auto unverifiedProbe = probe(true);
    unverifiedProbe.model = "Mac15,3";
    // A status is fresh while its age is below 90 s: 89.9 gives Running, exactly 90 gives
    // InstalledNotRunning, and -500, from the future, still counts as fresh. Version 1 asks for an
    // update, while the later version 3 is accepted as running. The mechanism name is
    // case-sensitive, so "Native" falls through to the text for missing keys. An empty conflict
    // name is still a conflict, because presence decides and not content. The built-in limits are
    // carried unfiltered, duplicates included.
    const StateCase cases[] = {
        {"no battery first",
         false,
         false,
         probe(true),
         status(1),
         true,
         {State::Unsupported{noBattery}}},
        {"intel",
         false,
         true,
         probe(true),
         std::nullopt,
         false,
         {State::Unsupported{"This battery offers neither a charge-control threshold nor a "
                             "charge behaviour in /sys/class/power_supply, so Kestrin has "
                             "nothing it may write. Monitoring and advice remain available."}}},
        {"no probe though running",
         true,
         true,
         std::nullopt,
         status(1),
         true,
         {State::Unsupported{noProbe}}},
        {"native limits kept",
         true,
         true,
         probe(false, "native", native(true, {75, 100, 80, 80, 49})),
         std::nullopt,
         false,
         {State::NotInstalled{{Verification::BuiltInLimit{{75, 100, 80, 80, 49}}}}}},
        {"native unsupported",
         true,
         true,
         probe(false, "native", native(false, {80})),
         std::nullopt,
         false,
         {State::Unsupported{noKeys}}},
        {"native capital N",
         true,
         true,
         probe(false, "Native", native(true, {80})),
         std::nullopt,
         false,
         {State::Unsupported{noKeys}}},
        {"gated ignores conflict",
         true,
         true,
         probe(false, "gated", std::nullopt, "AlDente"),
         std::nullopt,
         true,
         {State::Unsupported{gated}}},
        {"native conflict",
         true,
         true,
         probe(false, "native", native(true, {80}), "AlDente"),
         std::nullopt,
         true,
         {State::Conflict{"AlDente", true}}},
        {"keys with gated run",
         true,
         true,
         probe(true, "gated"),
         status(30),
         true,
         {State::Running{status(30), verified}}},
        {"keys conflict",
         true,
         true,
         probe(true, std::nullopt, std::nullopt, "AlDente"),
         status(1),
         false,
         {State::Conflict{"AlDente", false}}},
        {"empty conflict counts",
         true,
         true,
         probe(true, std::nullopt, std::nullopt, ""),
         std::nullopt,
         false,
         {State::Conflict{"", false}}},
        {"unverified model",
         true,
         true,
         unverifiedProbe,
         std::nullopt,
         false,
         {State::NotInstalled{{Verification::KeysPresentUnverified{}}}}},
        {"no status",
         true,
         true,
         probe(true),
         std::nullopt,
         true,
         {State::InstalledNotRunning{verified}}},
        {"status 90 s old",
         true,
         true,
         probe(true),
         status(90),
         true,
         {State::InstalledNotRunning{verified}}},
        {"status 89.9 s old",
         true,
         true,
         probe(true),
         status(89.9),
         true,
         {State::Running{status(89.9), verified}}},
        {"status from the future",
         true,
         true,
         probe(true),
         status(-500),
         true,
         {State::Running{status(-500), verified}}},
        {"older daemon",
         true,
         true,
         probe(true),
         status(1, 1),
         true,
         {State::NeedsUpdate{verified}}},
        {"newer daemon",
         true,
         true,
         probe(true),
         status(1, 3),
         true,
         {State::Running{status(1, 3), verified}}},
    };
    // The case name is printed on failure, since the states alone do not tell which row went
    // wrong.
    for (const auto& c : cases) {
        EXPECT_EQ(ChargeControlManager::deriveState(c.appleSilicon, c.battery, c.probe, c.status,
                                                    c.installed, Date(now)),
                  c.expected)
            << c.name;
    }
}

// The system's own list is filtered but neither sorted nor made unique: from 75, 100, 80, 80, 49
// the 100 and the 49 drop out and both 80s stay.
TEST(ChargeControlState, SelectableLimits) {
    EXPECT_EQ((Verification{Verification::BuiltInLimit{{75, 100, 80, 80, 49}}}.selectableLimits()),
              (std::vector<std::int64_t>{75, 80, 80}));
    // Offered when filtering leaves nothing, whether the list was empty to begin with or, as with
    // 100, 49 and 20, had no value in range.
    const std::vector<std::int64_t> fallback{80, 85, 90, 95};
    EXPECT_EQ((Verification{Verification::BuiltInLimit{{}}}.selectableLimits()), fallback);
    EXPECT_EQ((Verification{Verification::BuiltInLimit{{100, 49, 20}}}.selectableLimits()),
              fallback);
    // With charging keys the choice runs from 50 to 95 in steps of 5, and an unverified model gets
    // the same choice as a verified one.
    const std::vector<std::int64_t> ten{50, 55, 60, 65, 70, 75, 80, 85, 90, 95};
    EXPECT_EQ(verified.selectableLimits(), ten);
    EXPECT_EQ((Verification{Verification::KeysPresentUnverified{}}.selectableLimits()), ten);
}

TEST(ChargeControlState, InstallAndControlFlags) {
    // In each pair the first flag is canInstall and the second isControllable. No state has both:
    // a running daemon can be controlled but not installed again, while one that is outdated or
    // stopped can be installed over. Unsupported and Conflict allow neither.
    const std::pair<State, std::pair<bool, bool>> cases[] = {
        {{State::Unsupported{"x"}}, {false, false}},
        {{State::Conflict{"x", true}}, {false, false}},
        {{State::NotInstalled{verified}}, {true, false}},
        {{State::NeedsUpdate{verified}}, {true, false}},
        {{State::InstalledNotRunning{verified}}, {true, false}},
        {{State::Running{status(1), verified}}, {false, true}},
    };
    for (const auto& [state, flags] : cases) {
        EXPECT_EQ(state.canInstall(), flags.first);
        EXPECT_EQ(state.isControllable(), flags.second);
    }
}

TEST(ChargeControlState, VerifiedNoteIsExact) {
    const auto& note = ChargeControlManager::verifiedModels().at("Mac16,12");
    // Pins the length of the note and the size of the table, so adding a model or rewording the
    // note means changing these numbers too.
    EXPECT_EQ(note.size(), 92u);
    EXPECT_EQ(ChargeControlManager::verifiedModels().size(), 1u);
}

} // namespace
} // namespace orvane
