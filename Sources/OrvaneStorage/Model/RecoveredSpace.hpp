#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace orvane {

// The volume's measured gain in free space after space was freed, against what was
// expected, with a sentence explaining a large difference.
struct RecoveredSpace {
    std::int64_t freeBefore = 0;
    std::int64_t freeAfter = 0;
    // Negative when free space shrank.
    std::int64_t measuredGain = 0;
    std::int64_t expected = 0;
    std::optional<std::string> caveat;

    // Computes the gain and the caveat. Figures beyond the signed 64-bit range
    // saturate at its bounds rather than wrap.
    static RecoveredSpace measure(std::int64_t freeBefore, std::int64_t freeAfter,
                                  std::int64_t expected);

    friend bool operator==(const RecoveredSpace&, const RecoveredSpace&) = default;
};

// JSON form: keys equal the field names. Reading fails with JSONDecodingError when a
// required member is missing or of the wrong kind.
JSONValue toJSON(const RecoveredSpace& value);
RecoveredSpace fromJSON(const JSONValue& json, std::type_identity<RecoveredSpace>);

} // namespace orvane
