/*
 * Converts a file member to and from a JSON object with the same five keys in both directions, so
 * a key changed in one function must change in the other.
 */
#include "OrvaneStorage/Evidence/FileMember.hpp"

namespace orvane {

JSONValue toJSON(const FileMember& member, DateForm dates) {
    return JSONValue::Object{
        {"path", JSONValue::from(member.path)},           {"size", JSONValue::from(member.size)},
        {"modified", encodeDate(member.modified, dates)}, {"dev", JSONValue::from(member.dev)},
        {"inode", JSONValue::from(member.inode)},
    };
}

// The unnamed parameter only selects this overload, since C++ cannot overload on the return type.
FileMember fromJSON(const JSONValue& value, std::type_identity<FileMember>) {
    return FileMember{
        .path = value.requiredMember<std::string>("path"),
        .size = value.requiredMember<std::int64_t>("size"),
        .modified = value.requiredMember<Date>("modified"),
        .dev = value.requiredMember<std::int64_t>("dev"),
        .inode = value.requiredMember<std::uint64_t>("inode"),
    };
}

} // namespace orvane
