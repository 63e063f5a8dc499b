/*
 * Converts an archive's manifest to JSON and back, with one pair of functions each for the kind,
 * the entry and the whole. The manifest's functions reach the entry's through its list, and the
 * entry's reach the kind's. Both directions must use the same member names, and paths go through
 * PathText both ways.
 */
#include "OrvaneStorage/Archive/Manifest.hpp"

#include "OrvaneCore/JSON/PathText.hpp"

namespace orvane::ZrkArchive {

JSONValue toJSON(Manifest::Kind kind) {
    return JSONValue(rawValue(kind));
}

// The unnamed parameter carries no data; it picks the overload by the type wanted, since a return
// type alone cannot.
Manifest::Kind fromJSON(const JSONValue& value, std::type_identity<Manifest::Kind>) {
    return EnumText::decode(manifestKindTexts, value, "archive entry kind");
}

JSONValue toJSON(const Manifest::Entry& entry) {
    JSONValue::Object object{
        {"p", PathText::json(entry.p)},
        {"t", JSONValue::from(entry.t)},
        {"s", JSONValue::from(entry.s)},
        {"m", JSONValue::from(entry.m)},
    };
    // Only where they apply, so that the tables of contents of ordinary items stay as they were.
    if (entry.a) {
        object.emplace("a", JSONValue::from(*entry.a));
    }
    if (entry.h) {
        object.emplace("h", JSONValue::from(*entry.h));
    }
    return object;
}

Manifest::Entry fromJSON(const JSONValue& value, std::type_identity<Manifest::Entry>) {
    // Fills the entry by position, so the order must follow the struct's members. "a" and "h" have
    // the same type, so swapping them would still compile.
    return Manifest::Entry{
        PathText::requiredMember(value, "p"),    value.requiredMember<Manifest::Kind>("t"),
        value.requiredMember<std::int64_t>("s"), value.requiredMember<double>("m"),
        value.optionalMember<std::int64_t>("a"), value.optionalMember<std::int64_t>("h"),
    };
}

JSONValue toJSON(const Manifest& manifest) {
    return JSONValue::object({
        {"format", JSONValue::from(manifest.format)},
        {"app", JSONValue::from(manifest.app)},
        {"created", JSONValue::from(manifest.created)},
        {"root", PathText::json(manifest.root)},
        {"originalPath", PathText::json(manifest.originalPath)},
        {"isFolder", JSONValue::from(manifest.isFolder)},
        {"files", JSONValue::from(manifest.files)},
        {"folders", JSONValue::from(manifest.folders)},
        {"bytes", JSONValue::from(manifest.bytes)},
        {"entries", JSONValue::from(manifest.entries)},
    });
}

Manifest fromJSON(const JSONValue& value, std::type_identity<Manifest>) {
    // The counts and the format number are taken as stated, not checked against the entries or a
    // known version.
    Manifest manifest;
    manifest.format = value.requiredMember<std::int64_t>("format");
    manifest.app = value.requiredMember<std::string>("app");
    // Read as text first, so that a malformed date gives an error that names the member.
    const auto createdText = value.requiredMember<std::string>("created");
    const auto created = Date::fromISO8601(createdText);
    if (!created) {
        throw JSONDecodingError("The member \"created\" is not an ISO 8601 date.");
    }
    manifest.created = *created;
    manifest.root = PathText::requiredMember(value, "root");
    manifest.originalPath = PathText::requiredMember(value, "originalPath");
    manifest.isFolder = value.requiredMember<bool>("isFolder");
    manifest.files = value.requiredMember<std::int64_t>("files");
    manifest.folders = value.requiredMember<std::int64_t>("folders");
    manifest.bytes = value.requiredMember<std::int64_t>("bytes");
    manifest.entries = value.requiredMember<std::vector<Manifest::Entry>>("entries");
    return manifest;
}

} // namespace orvane::ZrkArchive
