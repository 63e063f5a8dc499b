// The probe of the charge daemon: what the controller and the built-in limit offer, as one
// JSON line or as text.

#include "OrvaneCharge/Daemon/ChargeDaemon.hpp"

#include <fmt/format.h>

namespace orvane {
namespace {

const char* boolean(bool value) {
    return value ? "true" : "false";
}

// A JSON string's content: quotes, backslashes and control characters escaped.
std::string escaped(std::string_view text) {
    std::string result;
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            result += '\\';
            result += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            result += fmt::format("\\u{:04x}", static_cast<unsigned char>(c));
        } else {
            result += c;
        }
    }
    return result;
}

struct NativeFacts {
    std::vector<int> limits;
    bool readable = false;
    int limit = 0;
    int enabled = 0;
};

NativeFacts nativeFacts(NativeChargeLimit& native) {
    NativeFacts facts;
    facts.limits = native.ov_native_limits(16);
    if (!facts.limits.empty()) {
        facts.readable = native.ov_native_state(facts.limit, facts.enabled, nullptr) == 0;
    }
    return facts;
}

} // namespace

std::string ChargeDaemon::probeJSON() {
    const std::string model = modelIdentifier();
    const auto limiter = otherLimiter();
    const ChargeMechanism chosen = mechanism();
    const NativeFacts native = nativeFacts(native_);

    std::string limits;
    for (const int limit : native.limits) {
        limits += (limits.empty() ? "" : ",") + std::to_string(limit);
    }
    std::string text = fmt::format(
        R"({{"version":{},"model":"{}","percent":{},"charging_keys":{},"adapter_keys":{},)"
        R"("mechanism":"{}","conflict":{},"native":{{"supported":{},"enabled":{},"limit":{},)"
        R"("limits":[{}]}},"charging_inhibited":{},"adapter_on":{},"keys":{{)",
        protocolVersion, escaped(model), battery_percent(), boolean(smc_.chargingKeysAvailable()),
        boolean(smc_.adapterKeysAvailable()), rawValue(chosen),
        limiter ? "\"" + escaped(*limiter) + "\"" : std::string("null"),
        boolean(!native.limits.empty()), boolean(native.readable && native.enabled != 0),
        native.readable ? native.limit : 0, limits, smc_.charging_inhibited(),
        smc_.adapter_is_on());
    bool first = true;
    for (const std::string_view key : SMCAccess::probe_keys()) {
        const auto state = smc_.smc_key_state(key);
        const auto info = smc_.readKeyInfo(key);
        std::string value;
        std::uint32_t size = 0;
        if (info.present()) {
            size = info.dataSize;
            std::vector<std::uint8_t> bytes;
            if (smc_.smc_read(key, bytes) == 0) {
                for (const auto byte : bytes) {
                    value += fmt::format("{:02x}", byte);
                }
            }
        }
        text += fmt::format(R"({}"{}":{{"present":{},"size":{},"status":"{}","value":"{}"}})",
                            first ? "" : ",", key, boolean(info.present()), size, rawValue(state),
                            value);
        first = false;
    }
    return text + "}}\n";
}

std::string ChargeDaemon::probeText() {
    const std::string model = modelIdentifier();
    const auto limiter = otherLimiter();
    const ChargeMechanism chosen = mechanism();
    const NativeFacts native = nativeFacts(native_);

    std::string text;
    for (const std::string_view key : SMCAccess::probe_keys()) {
        const auto state = smc_.smc_key_state(key);
        const auto info = smc_.readKeyInfo(key);
        if (!info.present()) {
            text += fmt::format("{}  - ({})\n", key, rawValue(state));
            continue;
        }
        const std::string type = SMCReader::text(info.dataType);
        text += fmt::format("{}  {} size={}  ", key, type, info.dataSize);
        std::vector<std::uint8_t> bytes;
        if (smc_.smc_read(key, bytes) == 0) {
            for (const auto byte : bytes) {
                text += fmt::format("{:02x} ", byte);
            }
        }
        text += "\n";
    }
    text += fmt::format(
        "model {}, battery {}%, charging keys {}, adapter keys {}, mechanism {}, other limiter: "
        "{}\n",
        model, battery_percent(), smc_.chargingKeysAvailable() ? "yes" : "no",
        smc_.adapterKeysAvailable() ? "yes" : "no", rawValue(chosen), limiter.value_or("none"));
    text += "macOS charge limit: ";
    if (native.limits.empty()) {
        return text + "not offered\n";
    }
    std::string limits;
    for (const int limit : native.limits) {
        limits += (limits.empty() ? "" : " ") + std::to_string(limit);
    }
    text += fmt::format("supported ({}), currently {}", limits,
                        !native.readable ? "unreadable"
                        : native.enabled ? "on"
                                         : "off");
    if (native.readable && native.enabled) {
        text += fmt::format(" at {}%", native.limit);
    }
    return text + "\n";
}

} // namespace orvane
