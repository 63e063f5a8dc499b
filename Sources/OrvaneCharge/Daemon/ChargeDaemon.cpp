/*
 * Carries out the daemon's periodic decision: read the battery and configuration, stand down if
 * another limiter is installed, else pick a control mechanism, apply the limit and write the
 * status file. The evaluate methods leave their outcome in state_name_ and state_reason_, which
 * write_status then prints. A limit set through the system is noted in a record file, so that a
 * later process can tell its own limit from one set elsewhere. Handing back, termination and
 * release undo the controller switches through one shared routine.
 */
#include "OrvaneCharge/Daemon/ChargeDaemon.hpp"

#include "OrvaneCharge/Daemon/ChargeRule.hpp"
#include "OrvaneCharge/Daemon/PowerSupplyAttribute.hpp"
#include "OrvaneCore/Paths/AtomicFile.hpp"
#include "OrvaneMetrics/Battery/PowerSupplyTable.hpp"
#include "OrvaneMetrics/SystemHealth/OtherChargeLimiters.hpp"
#include "Platform/FileDescriptor.hpp"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fmt/format.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {
namespace {

constexpr std::size_t lastErrorSize = 160;
constexpr std::size_t statusErrorBytes = 198;

// The last error as the status file carries it: no quote, backslash or control character.
std::string cleaned(const std::string& text) {
    std::string result;
    for (const char c : text) {
        // The status text is formatted without any JSON escaping, so characters that would need it
        // are dropped here.
        if (c != '"' && c != '\\' && static_cast<unsigned char>(c) >= 0x20) {
            result += c;
        }
        if (result.size() >= statusErrorBytes) {
            break;
        }
    }
    return result;
}

const char* boolean(bool value) {
    return value ? "true" : "false";
}

} // namespace

// Failures inside smc_ reach last_error_ and the log through this sink. It captures this, so the
// daemon must stay at the same address while smc_ is in use.
ChargeDaemon::ChargeDaemon(Environment environment, ChargeControllerTransport& controller,
                           NativeChargeLimit& native)
    : env_(std::move(environment)), smc_(controller,
                                         [this](const std::string& message) {
                                             setLastError(message);
                                             logLine(message);
                                         }),
      native_(native) {}

void ChargeDaemon::setLastError(const std::string& message) {
    // Keeps at most 159 bytes.
    last_error_ = message.substr(0, lastErrorSize - 1);
}

void ChargeDaemon::logLine(const std::string& message) const {
    if (env_.log) {
        env_.log(message);
    }
}

// Returns -1 when the table or either capacity is missing or the maximum is not positive. Callers
// pass that on as an unreadable charge.
int ChargeDaemon::battery_percent() const {
    const auto table = PowerSupplyTable::properties(env_.paths.systemRoot);
    if (!table) {
        return -1;
    }
    const auto* current = (*table)["CurrentCapacity"];
    const auto* maximum = (*table)["MaxCapacity"];
    const double* currentValue = current != nullptr ? current->as<double>() : nullptr;
    const double* maximumValue = maximum != nullptr ? maximum->as<double>() : nullptr;
    if (currentValue == nullptr || maximumValue == nullptr || *maximumValue <= 0) {
        return -1;
    }
    const auto now = static_cast<long long>(*currentValue);
    const auto full = static_cast<long long>(*maximumValue);
    // Adding half the divisor rounds to the nearest percent: 4580 of 5000 gives (458000 + 2500) /
    // 5000 = 92.
    return static_cast<int>((now * 100 + full / 2) / full);
}

std::optional<std::string> ChargeDaemon::otherLimiter() const {
    // Its own writes to the kernel's threshold the daemon judges itself, so no record is
    // handed in.
    if (auto found = OtherChargeLimiters::find({env_.paths.systemRoot.string(), {}, {}});
        !found.empty()) {
        return found.front().name;
    }
    return std::nullopt;
}

// The order is the preference: direct control through the keys, then the system's own limit. The
// last two cases control nothing and only tell apart why.
ChargeMechanism ChargeDaemon::mechanism() {
    if (smc_.chargingKeysAvailable()) {
        return ChargeMechanism::inhibit;
    }
    if (native_.ov_native_supported() != 0) {
        return ChargeMechanism::native;
    }
    // One placeholder or gated key is enough for gated. Absent and unreadable keys do not count,
    // so a machine with only those ends as none.
    for (const std::string_view key : {"CHTE", "CH0B", "CH0C", "bfF0", "bfD0", "bfE0"}) {
        const auto state = smc_.smc_key_state(key);
        if (state == ChargeControllerKeyState::placeholder ||
            state == ChargeControllerKeyState::gated) {
            return ChargeMechanism::gated;
        }
    }
    return ChargeMechanism::none;
}

void ChargeDaemon::evaluate() {
    const int percent = battery_percent();
    auto reading = ChargeDaemonConfiguration::read(env_.paths.configDirectory, env_.now());
    // Logged only when the refusal changes, so a bad configuration does not fill the log on every
    // pass. A good reading resets it, and the same refusal is reported again if it returns.
    if (reading.refusal != configurationRefusal_) {
        if (reading.refusal) {
            logLine(*reading.refusal);
        }
        configurationRefusal_ = reading.refusal;
    }
    current_ = reading.configuration;

    if (const auto limiter = otherLimiter()) {
        if (!was_conflict_) {
            logLine(fmt::format("standing down: {} is installed", *limiter));
            // Each new conflict needs its own hand-back, even if an earlier one was completed.
            handed_back_ = false;
        }
        // Once handed back, nothing more is touched while the conflict lasts.
        if (!handed_back_) {
            // Stays false when something could not be released, so the next pass tries again.
            handed_back_ = handBack();
        }
        was_conflict_ = true;
        state_name_ = "conflict";
        state_reason_ = *limiter;
        write_status(percent);
        return;
    }
    if (was_conflict_) {
        was_conflict_ = false;
        logLine("conflict cleared");
    }
    // Chosen afresh on each pass, since the keys and the system limit are asked again; only a
    // change is logged.
    const ChargeMechanism chosen = mechanism();
    if (chosen != current_mech_) {
        logLine(fmt::format("charge control: {}", rawValue(chosen)));
        current_mech_ = chosen;
    }
    switch (chosen) {
    case ChargeMechanism::inhibit:
        evaluateInhibit(percent);
        break;
    case ChargeMechanism::native:
        evaluate_native(percent);
        break;
    case ChargeMechanism::gated:
        state_name_ = "unsupported";
        state_reason_ =
            "the system restricts the charge-control keys on this firmware and offers no "
            "built-in charge limit";
        break;
    case ChargeMechanism::none:
        state_name_ = "unsupported";
        state_reason_ = "charging-inhibit keys not present on this firmware";
        break;
    }
    write_status(percent);
}

// Applies the rule's adapter and charging decisions through the controller keys. It can run on
// every pass because the setters report 0 and write nothing when the keys already match.
void ChargeDaemon::evaluateInhibit(int percent) {
    const ChargeRule rule = ChargeRule::decide(current_.limit, current_.discharge,
                                               current_.travelMode(env_.now()), percent);
    const int adapter = smc_.set_adapter(rule.adapterOn ? 1 : 0);
    int charging = 0;
    if (rule.charging != ChargeRule::Charging::unchanged) {
        charging = smc_.set_charging(rule.charging == ChargeRule::Charging::allow ? 1 : 0);
    }
    if (adapter < 0 || charging < 0) {
        // Put both switches back to normal after a partial failure, so the battery is not left
        // unable to charge. The early return also keeps last_error_ for the status file.
        smc_.set_adapter(1);
        smc_.set_charging(1);
        state_name_ = "error";
        state_reason_ = rule.reason;
        return;
    }
    const int target = ChargeRule::effectiveLimit(current_.limit);
    // 1 means a key really changed, so an unchanged pass logs nothing.
    if (std::max(adapter, charging) == 1) {
        logLine(fmt::format("{}% limit {}: {}", percent, target, rule.reason));
    }
    last_error_.clear();
    state_name_ = target != 0 ? "active" : "off";
    state_reason_ = rule.reason;
}

// Brings the system's limit to the wanted value, then handles the adapter and reads the limit back
// for the status. A wanted value of 0 means no limit. native_applied_ remembers the value last
// brought about, and native_failed_want_ the one that last failed, with -1 for none.
void ChargeDaemon::evaluate_native(int percent) {
    const std::int64_t now = env_.now();
    const bool travel = current_.travelMode(now);
    const int target = ChargeRule::effectiveLimit(current_.limit);
    const int wanted =
        ChargeRule::nativeLimit(current_.limit, travel, native_.ov_native_limits(16));

    bool succeeded = true;
    // Only the value that failed has to wait. If setting 80 failed and the user now picks 85, that
    // is tried at once.
    const bool waiting = wanted == native_failed_want_ && now - native_failed_at_ < retrySeconds;
    if (wanted == native_applied_ || waiting) {
        // While waiting, the earlier failure still counts, so the status stays at error until a
        // retry works.
        succeeded = wanted != native_failed_want_;
    } else if (wanted == 0) {
        std::string message;
        // The system limit is switched off only if a record exists or this process applied one.
        // Otherwise a limit set elsewhere is left alone and just the bookkeeping is brought up to
        // date.
        if ((readNativeRecord() != 0 || native_applied_ > 0) &&
            native_.ov_native_disable(&message) != 0) {
            native_failed_want_ = 0;
            native_failed_at_ = now;
            setLastError(message);
            logLine(message);
            succeeded = false;
        } else {
            std::error_code ignored;
            std::filesystem::remove(env_.paths.nativeLimitRecord(), ignored);
            native_applied_ = 0;
            native_failed_want_ = -1;
            logLine(fmt::format("{}% system charge limit off{}", percent,
                                travel ? " (travel mode)" : ""));
        }
    } else {
        int limitNow = 0;
        int onNow = 0;
        // A limit already on at the wanted value, with no matching record, is taken over without
        // setting or recording it. With 80 on and no record, releaseOwnLimit later finds nothing
        // of its own and leaves it on. A wanted value of 0 in this process does switch it off, as
        // native_applied_ is then 80.
        const bool adopt = native_.ov_native_state(limitNow, onNow, nullptr) == 0 && onNow &&
                           limitNow == wanted && readNativeRecord() != wanted &&
                           native_applied_ == -1;
        std::string message;
        if (!adopt && native_.ov_native_set(wanted, &message) != 0) {
            native_failed_want_ = wanted;
            native_failed_at_ = now;
            setLastError(message);
            logLine(message);
            succeeded = false;
        } else {
            if (!adopt) {
                writeNativeRecord(wanted);
            }
            native_applied_ = wanted;
            native_failed_want_ = -1;
            logLine(fmt::format("{}% system charge limit set to {}%", percent, wanted));
        }
    }

    if (smc_.adapterKeysAvailable()) {
        // The system limit only stops charging; draining down to it needs the adapter off. With 80
        // wanted, 85% switches it off and 80% switches it on again. An unreadable charge keeps it
        // on, and so does a recent failure.
        const bool off = wanted > 0 && current_.discharge == 1 && ChargeRule::readable(percent) &&
                         percent > wanted && now - adapter_failed_at_ >= retrySeconds;
        if (smc_.set_adapter(off ? 0 : 1) < 0) {
            // Starts the waiting time and tries to leave the machine on its adapter.
            adapter_failed_at_ = now;
            smc_.set_adapter(1);
        }
    }

    int limitRead = 0;
    int onRead = 0;
    std::string scratch;
    // Read back on every pass, because the limit can be changed outside the daemon. If reading
    // fails, the last known limit and switch stay in the status and only the holding flag becomes
    // unknown.
    const bool readBack = native_.ov_native_state(limitRead, onRead, &scratch) == 0;
    if (readBack) {
        native_limit_now_ = limitRead;
        native_on_now_ = onRead;
        if (!onRead) {
            native_holding_ = 0;
        } else if (!ChargeRule::readable(percent)) {
            native_holding_ = -1;
        } else {
            // One percent below the limit still counts as holding: at a limit of 80, 79% gives 1
            // and 78% gives 0.
            native_holding_ = percent >= limitRead - 1 ? 1 : 0;
        }
    } else {
        native_holding_ = -1;
    }

    if (!succeeded) {
        state_name_ = "error";
        state_reason_ = "could not set the system charge limit";
        return;
    }
    last_error_.clear();
    // The name follows the configured limit, not the wanted one, so travel mode with a limit of 80
    // still shows active.
    state_name_ = target != 0 ? "active" : "off";
    if (travel) {
        state_reason_ = "travel mode: charging to 100%";
    } else if (wanted == 0) {
        state_reason_ = "no limit";
    } else if (readBack && onRead && limitRead != wanted) {
        state_reason_ = "battery charge limit changed outside Kestrin";
    } else {
        state_reason_ = "system charge limit holds the battery";
    }
}

bool ChargeDaemon::ensureStateDirectory() const {
    std::error_code error;
    const auto& folder = env_.paths.stateDirectory;
    if (std::filesystem::is_directory(folder, error)) {
        return true;
    }
    std::filesystem::create_directories(folder.parent_path(), error);
    // The folder may have appeared since the check above, so EEXIST counts as success. Errors from
    // creating the parents are not looked at, as mkdir then fails itself.
    return ::mkdir(folder.c_str(), 0755) == 0 || errno == EEXIST;
}

// 0 stands for no record: a missing or empty file gives it, and so does text that does not start
// with a number.
int ChargeDaemon::readNativeRecord() const {
    std::ifstream record(env_.paths.nativeLimitRecord());
    std::string text;
    if (!record || !std::getline(record, text)) {
        return 0;
    }
    return static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}

void ChargeDaemon::writeNativeRecord(int limit) const {
    ensureStateDirectory();
    // Written whole or not at all: an empty record would read as "nothing set", and a later
    // release would leave the limit on. A failure is skipped, as the record is only a hint.
    (void)AtomicFile::write(env_.paths.nativeLimitRecord(), std::to_string(limit) + "\n", 0644);
}

int ChargeDaemon::write_status(int percent) {
    ensureStateDirectory();
    // Under the native mechanism charging_inhibited carries the holding flag instead of a key's
    // state. During a conflict current_mech_ is still the one from the last pass without a
    // conflict, as evaluate returns before choosing again.
    const bool native = current_mech_ == ChargeMechanism::native;
    const std::string text = fmt::format(
        R"({{"version":{},"pid":{},"updated":{},"state":"{}","reason":"{}","limit":{},)"
        R"("discharge":{},"travel_until":{},"percent":{},"charging_inhibited":{},)"
        R"("adapter_on":{},"charging_keys":{},"adapter_keys":{},"mechanism":"{}",)"
        R"("native_limit":{},"native_enabled":{},"last_error":"{}"}})"
        "\n",
        protocolVersion, env_.pid, env_.now(), state_name_, state_reason_,
        ChargeRule::effectiveLimit(current_.limit), boolean(current_.discharge == 1),
        current_.travel_until, percent, native ? native_holding_ : smc_.charging_inhibited(),
        smc_.adapter_is_on(), boolean(smc_.chargingKeysAvailable()),
        boolean(smc_.adapterKeysAvailable()), rawValue(current_mech_), native_limit_now_,
        boolean(native_on_now_ != 0), cleaned(last_error_));
    return AtomicFile::write(env_.paths.statusFile(), text, 0644) ? -1 : 0;
}

// Without usable charging keys only the adapter is switched back, and with no adapter keys either
// there is nothing to undo, which counts as success.
bool ChargeDaemon::restoreCharging() {
    if (smc_.chargingKeysAvailable()) {
        const int adapter = smc_.set_adapter(1);
        // Both calls run before either result is judged, so a failing adapter does not keep
        // charging inhibited.
        const int charging = smc_.set_charging(1);
        return adapter >= 0 && charging >= 0;
    }
    return !smc_.adapterKeysAvailable() || smc_.set_adapter(1) >= 0;
}

int ChargeDaemon::releaseOwnLimit(std::string& message) {
    const int recorded = readNativeRecord();
    if (recorded == 0) {
        return 0;
    }
    int limit = 0;
    int enabled = 0;
    const bool read = native_.ov_native_state(limit, enabled, nullptr) == 0;
    // A limit that is off or differs from the record was changed by someone else: with 80 recorded
    // and 90 in force, only the record goes. If the state cannot be read, the limit is taken as
    // the daemon's own and switched off.
    const bool someoneElses = read && (!enabled || limit != recorded);
    if (!someoneElses && native_.ov_native_disable(&message) != 0) {
        // The record stays after a failure, so a later call still knows there is a limit to
        // release.
        return 1;
    }
    std::error_code ignored;
    std::filesystem::remove(env_.paths.nativeLimitRecord(), ignored);
    // Makes evaluate_native set the limit anew if one is wanted again.
    native_applied_ = 0;
    return 0;
}

bool ChargeDaemon::handBack() {
    bool done = restoreCharging();
    std::string message;
    if (releaseOwnLimit(message) != 0) {
        setLastError(message);
        logLine(message);
        done = false;
    }
    return done;
}

// Switches the adapter back on, as no pass may run during sleep to end a discharge. With another
// limiter installed the keys are left to it.
void ChargeDaemon::prepareForSleep() {
    if (!otherLimiter() && smc_.adapterKeysAvailable()) {
        smc_.set_adapter(1);
    }
}

// The system limit and its record are left in place, so that limit outlasts the process and the
// next start can recognise it. The status file goes, as nothing would keep it current.
void ChargeDaemon::on_term() {
    restoreCharging();
    std::error_code ignored;
    std::filesystem::remove(env_.paths.statusFile(), ignored);
}

// Unlike on_term this also gives up the system limit. Both parts are tried even if the first
// fails.
int ChargeDaemon::release_all(std::string& message) {
    const bool charging = restoreCharging();
    std::string limitMessage;
    const int limit = releaseOwnLimit(limitMessage);
    if (charging && limit == 0) {
        return 0;
    }
    // A charging failure left its text in last_error_ through the sink, while the limit's text
    // comes back separately; when both fail, they are joined.
    message = charging ? limitMessage
                       : "allowing charging again failed: " + last_error_ +
                             (limit != 0 ? "; " + limitMessage : std::string());
    return 1;
}

// Gives an empty string when the attribute has no value, and at most 63 bytes otherwise.
std::string ChargeDaemon::modelIdentifier() const {
    auto model = powerSupplyAttribute::read(env_.paths.systemRoot / "sys/class/dmi/id/product_name")
                     .value.value_or("");
    if (model.size() > 63) {
        model.resize(63);
    }
    return model;
}

} // namespace orvane
