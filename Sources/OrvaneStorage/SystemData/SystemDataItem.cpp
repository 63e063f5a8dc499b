/*
 * Writes an Item as a JSON object and reads it back under the same eight keys, so the two
 * functions must change together: a key renamed in just one of them can no longer be read back.
 */
#include "OrvaneStorage/SystemData/SystemDataItem.hpp"

#include "OrvaneCore/JSON/PathText.hpp"

namespace orvane::SystemData {

JSONValue toJSON(const Item& item) {
    return JSONValue::Object{
        {"path", PathText::json(item.path)},
        {"bytes", JSONValue::from(item.bytes)},
        {"files", JSONValue::from(item.files)},
        {"modifiedDays", JSONValue::from(item.modifiedDays)},
        {"ownerUID", JSONValue::from(item.ownerUID)},
        {"isDirectory", JSONValue::from(item.isDirectory)},
        {"area", JSONValue::from(item.area)},
        {"removable", JSONValue::from(item.removable)},
    };
}

// The type_identity argument carries no data: it selects this overload by type, since C++ cannot
// overload on the return type alone.
Item fromJSON(const JSONValue& json, std::type_identity<Item>) {
    Item item;
    item.path = PathText::requiredMember(json, "path");
    item.bytes = json.requiredMember<std::int64_t>("bytes");
    item.files = json.requiredMember<std::int64_t>("files");
    item.modifiedDays = json.requiredMember<std::int64_t>("modifiedDays");
    item.ownerUID = json.requiredMember<std::uint32_t>("ownerUID");
    item.isDirectory = json.requiredMember<bool>("isDirectory");
    item.area = json.requiredMember<std::string>("area");
    item.removable = json.requiredMember<bool>("removable");
    return item;
}

} // namespace orvane::SystemData
