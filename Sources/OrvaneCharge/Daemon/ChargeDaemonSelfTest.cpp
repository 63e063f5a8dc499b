/*
 * Runs the checks of the daemon's decision code and counts them. Each group receives the same
 * callback, which adds one to the passed or the failed count, so a failed check does not stop the
 * ones after it. Each group builds its own inputs, simulated controllers and store, so the groups
 * do not depend on their order. run() calls them in turn and returns the totals.
 */
#include "OrvaneCharge/Daemon/ChargeDaemonSelfTest.hpp"

#include "OrvaneCharge/Daemon/ChargeControllerAccess.hpp"
#include "OrvaneCharge/Daemon/ChargeDaemonConfiguration.hpp"
#include "OrvaneCharge/Daemon/ChargeRule.hpp"
#include "OrvaneCharge/Daemon/NativeChargeLimit.hpp"
#include "OrvaneCharge/Daemon/SimulatedChargeController.hpp"
#include "OrvaneCharge/Daemon/SimulatedChargeLimit.hpp"

namespace orvane {
namespace {

using Charging = ChargeRule::Charging;
using KeyState = ChargeControllerKeyState;

void configurationChecks(auto&& check) {
    const auto parsed = [](std::string_view text) {
        return ChargeDaemonConfiguration::parse(text);
    };
    check(parsed("limit=80\ndischarge=1\ntravel_until=5\n") == ChargeDaemonConfiguration{80, 1, 5});
    // A stray character voids the whole value instead of leaving 80, while the carriage return in
    // the next check is tolerated.
    check(parsed("limit=80x\n").limit == 0);
    check(parsed("limit=85\r\n").limit == 85);
    // Values out of range become 0, no limit, and are not clamped to the nearest bound.
    check(parsed("limit=101\n").limit == 0 && parsed("limit=-5\n").limit == 0);
    check(parsed("discharge=2\n").discharge == 0);
    check(parsed("limit=70\nlimit=90\n").limit == 90);
}

void ruleChecks(auto&& check) {
    // The limit 82 rounds down to 80, so charging stops at 80 and resumes at 77, and 78 and 79
    // change nothing.
    const auto charging = [](int percent) { return ChargeRule::decide(82, 0, false, percent); };
    check(charging(80).charging == Charging::inhibit);
    check(charging(79).charging == Charging::unchanged &&
          charging(78).charging == Charging::unchanged);
    check(charging(77).charging == Charging::allow);
    check(ChargeRule::decide(100, 0, false, 90).reason == "no limit");
    check(ChargeRule::decide(80, 0, false, 101).reason ==
          "battery level unreadable: charging normally");
    const auto discharging = ChargeRule::decide(80, 1, false, 90);
    check(!discharging.adapterOn && discharging.charging == Charging::inhibit);
    check(ChargeRule::decide(80, 1, true, 90).reason == "travel mode: charging to 100%");
}

void limitChecks(auto&& check) {
    check(ChargeRule::nativeLimit(72, false, {80, 85, 90, 95, 100}) == 80);
    // 100 does not count as a limit here, so with nothing offered from 90 to 99 the choice falls
    // back to 75.
    check(ChargeRule::nativeLimit(90, false, {75, 100}) == 75);
    check(ChargeRule::nativeLimit(80, true, {80}) == 0);

    auto store = std::make_shared<SimulatedChargeLimit::Store>();
    store->offered = std::vector<std::int64_t>{40, 80, 100, 101};
    // The client is made once, on the first call below, so later changes to the offered list have
    // to go through the shared store.
    NativeChargeLimit native([store] { return std::make_unique<SimulatedChargeLimit>(store); });
    check(native.ov_native_limits(16) == std::vector<int>{80, 100});
    store->offered.reset();
    // Without a list the built-in fallback is used, cut to the capacity of 3.
    check(native.ov_native_limits(3) == std::vector<int>{80, 85, 90});
    std::string message;
    check(native.ov_native_set(49, &message) == -1 && message == "invalid limit");
    check(native.ov_native_set(80, &message) == 0);
}

void keyChecks(auto&& check) {
    // One key for each class: CHTE answers normally, CH0B has size 0, reading CH0C is refused for
    // lack of privilege, reading CH0I fails otherwise, and BCLM is not set up at all.
    SimulatedChargeController controller;
    controller.setKey("CHTE", {0, 0, 0, 0}, 4, "ui32");
    controller.setKey("CH0B", {}, 0);
    controller.keys["CH0B"].dataSize = 0;
    controller.setKey("CH0C", {0});
    controller.keys["CH0C"].readReturn = ChargeControllerTransport::notPrivileged;
    controller.setKey("CH0I", {0});
    controller.keys["CH0I"].readReturn = ChargeControllerTransport::callFailed;
    ChargeControllerAccess access(controller, nullptr);
    check(access.smc_key_state("CHTE") == KeyState::usable);
    check(access.smc_key_state("CH0B") == KeyState::placeholder);
    check(access.smc_key_state("CH0C") == KeyState::gated);
    check(access.smc_key_state("CH0I") == KeyState::unreadable);
    check(access.smc_key_state("BCLM") == KeyState::absent);

    SimulatedChargeController writable;
    writable.setKey("CHTE", {0, 0, 0, 0}, 4, "ui32");
    ChargeControllerAccess writes(writable, nullptr);
    check(writes.set_charging(0) == 1 && writes.charging_inhibited() == 1);
    // Charging is already inhibited by the call before, so the repeat is expected to give 0 where
    // the first gave 1.
    check(writes.set_charging(0) == 0);
    check(writes.set_adapter(1) == 0 && writes.set_adapter(0) == -1);
}

void codecChecks(auto&& check) {
    // The first character takes the highest byte: C is 43, H is 48, 0 is 30 and B is 42.
    check(SMCReader::code("CH0B") == 0x43483042);
    SMCReader::Fields fields;
    fields.key = SMCReader::code("CHTE");
    fields.dataSize = 4;
    fields.command = 6;
    fields.bytes[0] = 1;
    const auto record = SMCReader::encode(fields);
    check(record.size() == 80 && record[28] == 4 && record[42] == 6 && record[48] == 1);
    check(SMCReader::decode(record).key == fields.key);
}

} // namespace

ChargeDaemonSelfTest ChargeDaemonSelfTest::run() {
    ChargeDaemonSelfTest result;
    // The conditional yields the chosen member itself, so the increment lands in result, which is
    // captured by reference and outlives every group.
    const auto check = [&result](bool passed) { ++(passed ? result.passed : result.failed); };
    configurationChecks(check);
    ruleChecks(check);
    limitChecks(check);
    keyChecks(check);
    codecChecks(check);
    return result;
}

} // namespace orvane
