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

} // namespace

// Gathered in the order the probe reads them: model, other limiter, mechanism, built-in
// limit.
struct ChargeDaemon::ProbeFacts {
    std::string model;
    std::optional<std::string> limiter;
    ChargeMechanism mechanism = ChargeMechanism::none;
    std::vector<int> limits;
    bool readable = false;
    int limit = 0;
    int enabled = 0;
};

ChargeDaemon::ProbeFacts ChargeDaemon::probeFacts() {
    // Braced initializers are evaluated left to right, unlike function arguments, so this line
    // fixes the order of the reads; it must also match the order of the struct's fields.
    ProbeFacts facts{modelIdentifier(), otherLimiter(), mechanism(), native_.ov_native_limits(16)};
    // Without offered limits the state is not queried, and `readable`, `limit` and `enabled` keep
    // their false and zero defaults.
    if (!facts.limits.empty()) {
        facts.readable = native_.ov_native_state(facts.limit, facts.enabled, nullptr) == 0;
    }
    return facts;
}

std::string ChargeDaemon::probeJSON() {
    const ProbeFacts facts = probeFacts();
    // Doubled braces print as single ones. The text stops inside the open "keys" object, which the
    // loop below fills and the final "}}" closes together with the outer object. If the built-in
    // limit's state cannot be read, "enabled" is false and "limit" 0 even though "supported" may
    // be true. "conflict" is a quoted name or a bare null.
    std::string text = fmt::format(
        R"({{"version":{},"model":"{}","percent":{},"charging_keys":{},"adapter_keys":{},)"
        R"("mechanism":"{}","conflict":{},"native":{{"supported":{},"enabled":{},"limit":{},)"
        R"("limits":[{}]}},"charging_inhibited":{},"adapter_on":{},"keys":{{)",
        protocolVersion, escaped(facts.model), battery_percent(),
        boolean(smc_.chargingKeysAvailable()), boolean(smc_.adapterKeysAvailable()),
        rawValue(facts.mechanism),
        facts.limiter ? "\"" + escaped(*facts.limiter) + "\"" : std::string("null"),
        boolean(!facts.limits.empty()), boolean(facts.readable && facts.enabled != 0),
        facts.readable ? facts.limit : 0, fmt::join(facts.limits, ","), smc_.charging_inhibited(),
        smc_.adapter_is_on());
    bool first = true;
    for (const std::string_view key : ChargeControllerAccess::probe_keys()) {
        const auto state = smc_.smc_key_state(key);
        const auto info = smc_.readKeyInfo(key);
        // An absent key keeps size 0 and an empty value. A key that is present but fails to read
        // still reports its size, so an empty value beside a nonzero size marks a failed read.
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
        // The comma goes before each entry except the first, so no trailing comma can arise and an
        // empty key list still gives a valid empty object.
        text += fmt::format(R"({}"{}":{{"present":{},"size":{},"status":"{}","value":"{}"}})",
                            first ? "" : ",", key, boolean(info.present()), size, rawValue(state),
                            value);
        first = false;
    }
    return text + "}}\n";
}

// Prints one line per key, then the summary and the built-in limit, from the same facts as the
// JSON form.
std::string ChargeDaemon::probeText() {
    const ProbeFacts facts = probeFacts();

    std::string text;
    for (const std::string_view key : ChargeControllerAccess::probe_keys()) {
        const auto state = smc_.smc_key_state(key);
        const auto info = smc_.readKeyInfo(key);
        if (!info.present()) {
            // An absent key has no type or bytes to show, so its line carries just the key's
            // state.
            text += fmt::format("{}  - ({})\n", key, rawValue(state));
            continue;
        }
        const std::string type = SMCReader::text(info.dataType);
        text += fmt::format("{}  {} size={}  ", key, type, info.dataSize);
        // When the read fails, the line ends after the size with no bytes.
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
        facts.model, battery_percent(), smc_.chargingKeysAvailable() ? "yes" : "no",
        smc_.adapterKeysAvailable() ? "yes" : "no", rawValue(facts.mechanism),
        facts.limiter.value_or("none"));
    text += "system charge limit: ";
    if (facts.limits.empty()) {
        return text + "not offered\n";
    }
    // With limits 60 and 80 and the limit on at 80 this gives "supported (60 80), currently on at
    // 80%". `readable` is tested before `enabled`, because after a failed query `enabled` says
    // nothing about the battery.
    text += fmt::format("supported ({}), currently {}", fmt::join(facts.limits, " "),
                        !facts.readable ? "unreadable"
                        : facts.enabled ? "on"
                                        : "off");
    if (facts.readable && facts.enabled) {
        text += fmt::format(" at {}%", facts.limit);
    }
    return text + "\n";
}

} // namespace orvane
