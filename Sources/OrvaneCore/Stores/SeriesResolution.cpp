/*
 * Converts a level to its JSON number of seconds and back, refusing any number that names no
 * level.
 */
#include "OrvaneCore/Stores/SeriesResolution.hpp"

#include "OrvaneCore/Text/EnumText.hpp"

#include <string>

namespace orvane {

JSONValue toJSON(SeriesResolution resolution) {
    return JSONValue::from(rawValue(resolution));
}

SeriesResolution fromJSON(const JSONValue& json, std::type_identity<SeriesResolution>) {
    const auto raw = json.decode<std::int64_t>();
    const auto resolution = seriesResolution(raw);
    // 90, for example, matches no level and throws here.
    if (!resolution) {
        throw EnumText::unknownCase(std::to_string(raw), "series resolution");
    }
    return *resolution;
}

} // namespace orvane
