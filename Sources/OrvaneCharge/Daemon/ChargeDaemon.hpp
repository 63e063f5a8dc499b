#pragma once

#include "OrvaneCharge/Daemon/ChargeControllerAccess.hpp"
#include "OrvaneCharge/Daemon/ChargeDaemonConfiguration.hpp"
#include "OrvaneCharge/Daemon/ChargeDaemonPaths.hpp"
#include "OrvaneCharge/Daemon/ChargeMechanism.hpp"
#include "OrvaneCharge/Daemon/NativeChargeLimit.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// The charge daemon's controller: each control pass reads the battery and the wish, acts
// through the controller keys or the built-in limit, and writes the status file. It also
// answers the probe, releases what it holds, and restores charging before sleep and at the
// end. Between passes only the members below survive.
//
// Single-threaded: the daemon's loop or a one-shot verb calls it, never two at once.
class ChargeDaemon {
public:
    static constexpr int protocolVersion = 2;
    static constexpr std::int64_t retrySeconds = 300;

    struct Environment {
        ChargeDaemonPaths paths;
        // Unix seconds now.
        std::function<std::int64_t()> now;
        // One log message (the caller adds the time and the line end).
        std::function<void(const std::string&)> log;
        std::int64_t pid = 0;
    };

    ChargeDaemon(Environment environment, ChargeControllerTransport& controller,
                 NativeChargeLimit& native);

    ChargeDaemon(const ChargeDaemon&) = delete;
    ChargeDaemon& operator=(const ChargeDaemon&) = delete;

    // One control pass.
    void evaluate();
    // The battery charge in percent, -1 when no battery reports it.
    int battery_percent() const;
    ChargeMechanism mechanism();
    // The display name of the first installed other limiter: another maker's, known by its
    // service file, or a program of this system that sets the battery's threshold itself.
    std::optional<std::string> otherLimiter() const;
    // Replaces the status file atomically: 0, or -1 when it could not be replaced.
    int write_status(int percent);

    // Before sleep: the adapter on, unless another limiter is installed.
    void prepareForSleep();
    // At the end: normal charging as far as the keys allow, then the status file is removed.
    void on_term();
    // The "release" verb: normal charging, then the built-in limit the daemon set is
    // turned off. 0, or 1 with `message` set (one sentence) when either failed.
    int release_all(std::string& message);

    // The probe's one-line JSON object and its text form.
    std::string probeJSON();
    std::string probeText();

    const std::string& stateName() const { return state_name_; }
    const std::string& lastError() const { return last_error_; }

private:
    void setLastError(const std::string& message);
    void logLine(const std::string& message) const;
    void evaluateInhibit(int percent);
    void evaluate_native(int percent);
    // Charging allowed and the adapter on where the keys allow it, whoever else limits the
    // battery: a pause Kestrin left would otherwise outlast it, since other limiters only set
    // thresholds. False, with `last_error` set, when a write failed.
    bool restoreCharging();
    // Turns off the built-in limit the record says the daemon set, unless the battery now
    // holds another one (someone else's); the record goes either way. 0, or 1 with
    // `message` set when turning it off failed.
    int releaseOwnLimit(std::string& message);
    // Standing down: the battery as Kestrin found it (charging allowed, adapter on, its own
    // limit off), so the other limiter finds nothing of Kestrin's in force. True when done.
    bool handBack();
    int readNativeRecord() const;
    void writeNativeRecord(int limit) const;
    bool ensureStateDirectory() const;
    std::string modelIdentifier() const;
    struct ProbeFacts;
    ProbeFacts probeFacts();

    Environment env_;
    ChargeControllerAccess smc_;
    NativeChargeLimit& native_;

    ChargeDaemonConfiguration current_;
    std::optional<std::string> configurationRefusal_;
    std::string state_name_ = "starting";
    std::string state_reason_;
    ChargeMechanism current_mech_ = ChargeMechanism::none;
    bool was_conflict_ = false;
    // The battery was handed back in the conflict that lasts; until then each pass tries.
    bool handed_back_ = false;
    std::string last_error_;
    int native_applied_ = -1;
    int native_failed_want_ = -1;
    std::int64_t native_failed_at_ = 0;
    int native_limit_now_ = 0;
    int native_on_now_ = 0;
    int native_holding_ = -1;
    std::int64_t adapter_failed_at_ = 0;
};

} // namespace orvane
