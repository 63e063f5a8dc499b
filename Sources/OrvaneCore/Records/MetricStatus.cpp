/*
 * Gives a metric status its case name and reason, and converts it to and from an object with one
 * member named after the case. The position of a case in the variant, in the name array and in the
 * decoding switch must be the same, because writing goes from variant index to name and reading
 * goes from name to array position to factory.
 */
#include "OrvaneCore/Records/MetricStatus.hpp"

#include <array>

namespace orvane {

namespace {

// Kept in the order of the variant's alternatives: index 3 is "unsupported" in both.
constexpr std::array<std::string_view, 5> caseNames{"ok", "estimated", "stale", "unsupported",
                                                    "unavailable"};

// Throws the decoder's own type mismatch for a value that is not an object.
[[noreturn]] void requireObject(const JSONValue& value) {
    (void)value.decode<JSONValue::Object>();
    // Reached only if the decode above returns; it keeps the promise of a function that does not
    // return.
    throw JSONDecodingError("Expected an object.");
}

} // namespace

std::optional<std::string> MetricStatus::reason() const {
    if (const auto* unsupported = std::get_if<Unsupported>(&value_)) {
        return unsupported->reason;
    }
    if (const auto* unavailable = std::get_if<Unavailable>(&value_)) {
        return unavailable->reason;
    }
    return std::nullopt;
}

std::string_view MetricStatus::caseName() const noexcept {
    return caseNames[value_.index()];
}

JSONValue toJSON(const MetricStatus& status) {
    JSONValue::Object payload;
    // For an unsupported status with the reason "No sensor" the result is {"unsupported": {"_0":
    // "No sensor"}}; for ok it is {"ok": {}}.
    if (auto reason = status.reason()) {
        payload.emplace("_0", std::move(*reason));
    }
    JSONValue::Object members;
    members.emplace(std::string(status.caseName()), JSONValue(std::move(payload)));
    return JSONValue(std::move(members));
}

MetricStatus fromJSON(const JSONValue& value, std::type_identity<MetricStatus>) {
    const auto* members = value.as<JSONValue::Object>();
    if (members == nullptr) {
        // Does not return, so the pointer is not null below.
        requireObject(value);
    }
    std::size_t found = 0;
    std::size_t count = 0;
    // Counts the known names only. {"ok": {}, "x": 1} gives a count of 1 and passes; {"ok": {},
    // "stale": {}} gives 2 and {} gives 0, and both are refused.
    for (std::size_t index = 0; index < caseNames.size(); ++index) {
        if (members->contains(caseNames[index])) {
            found = index;
            ++count;
        }
    }
    if (count != 1) {
        throw JSONDecodingError("Invalid number of keys found, expected one.");
    }
    const std::string key(caseNames[found]);
    // The name was found by the loop above, so the search cannot miss and its result needs no
    // check.
    const JSONValue& payload = members->find(key)->second;
    if (!payload.is<JSONValue::Object>()) {
        // Catches the mismatch only to throw it again with the member's name in front, so the
        // message tells where the bad value sits.
        try {
            requireObject(payload);
        } catch (const JSONDecodingError& error) {
            throw JSONDecodingError("The member \"" + key + "\" is invalid: " + error.what());
        }
    }
    switch (found) {
    case 0:
        return MetricStatus::ok();
    case 1:
        return MetricStatus::estimated();
    case 2:
        return MetricStatus::stale();
    case 3:
        return MetricStatus::unsupported(payload.requiredMember<std::string>("_0"));
    // Only index 4, unavailable, can arrive here, since the array has five names.
    default:
        return MetricStatus::unavailable(payload.requiredMember<std::string>("_0"));
    }
}

} // namespace orvane
