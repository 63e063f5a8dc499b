#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"

#include <cstdint>
#include <string>
#include <type_traits>

namespace orvane::SystemData {

// One listed item of a System Data area.
struct Item {
    // Without the root.
    std::string path;
    // Allocated size of the item and everything below it on the same device.
    std::int64_t bytes = 0;
    // Non-directory entries counted.
    std::int64_t files = 0;
    // Whole days since the item's own modification, never below 0.
    std::int64_t modifiedDays = 0;
    std::uint32_t ownerUID = 0;
    bool isDirectory = false;
    // The description of the area it was found in.
    std::string area;
    // That area's removable flag.
    bool removable = false;

    friend bool operator==(const Item&, const Item&) = default;
};

// Keys equal the field names; all eight are required when reading.
JSONValue toJSON(const Item& item);
Item fromJSON(const JSONValue& json, std::type_identity<Item>);

} // namespace orvane::SystemData
