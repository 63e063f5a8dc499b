#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace orvane {

// What the charge daemon reports, run with "probe --json", about the controls the
// hardware offers. Unknown keys are ignored; absent optional members are left out when
// encoded again.
struct ChargeProbe {
    // One examined controller key, carried as the daemon printed it.
    struct Key {
        bool present = false;
        std::int64_t size = 0;
        std::string value;
        std::optional<std::string> status;

        friend bool operator==(const Key&, const Key&) = default;
    };

    // The system's built-in charge limit; when present, every member is.
    struct NativeLimit {
        bool supported = false;
        bool enabled = false;
        std::int64_t limit = 0;
        std::vector<std::int64_t> limits;

        friend bool operator==(const NativeLimit&, const NativeLimit&) = default;
    };

    std::int64_t version = 0;
    std::string model;
    std::int64_t percent = 0;
    bool chargingKeys = false;
    bool adapterKeys = false;
    std::optional<std::string> conflict;
    std::int64_t chargingInhibited = 0;
    std::int64_t adapterOn = 0;
    std::map<std::string, Key> keys;
    std::optional<std::string> mechanism;
    std::optional<NativeLimit> native;

    friend bool operator==(const ChargeProbe&, const ChargeProbe&) = default;
};

JSONValue toJSON(const ChargeProbe::Key& key);
ChargeProbe::Key fromJSON(const JSONValue& value, std::type_identity<ChargeProbe::Key>);
JSONValue toJSON(const ChargeProbe::NativeLimit& native);
ChargeProbe::NativeLimit fromJSON(const JSONValue& value,
                                  std::type_identity<ChargeProbe::NativeLimit>);
JSONValue toJSON(const ChargeProbe& probe);
ChargeProbe fromJSON(const JSONValue& value, std::type_identity<ChargeProbe>);

} // namespace orvane
