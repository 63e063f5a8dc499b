/*
 * Turns the facts about one cleanup candidate into the text forms other code needs: a lookup key,
 * a prompt object, a redacted object and a stored object. `json()` is the common source, since
 * `redactedJSON` and `toJSON` both start from its result, and `fromJSON` reads back what `toJSON`
 * wrote under the same keys. A new member therefore has to be added to `json()` and `fromJSON`
 * together.
 */
#include "OrvaneStorage/Evidence/ItemEvidence.hpp"

#include "OrvaneCore/Text/Joined.hpp"

#include <cmath>
#include <string_view>

namespace orvane {

namespace {

// Whole log2 of the size, so 1024 and 1500 bytes both give 10 and 2048 gives 11. Sizes below 1 are
// caught first because log2 of 0 is minus infinity, which cannot be cast to int.
int sizeClass(std::int64_t bytes) {
    if (bytes < 1) {
        return 0;
    }
    return static_cast<int>(std::log2(static_cast<double>(bytes)));
}

// Each bound belongs to the next class: 6 days give 0, 7 give 1, 30 give 2, 180 give 3 and 365
// give 4.
int ageClass(int days) {
    if (days < 7) {
        return 0;
    }
    if (days < 30) {
        return 1;
    }
    if (days < 180) {
        return 2;
    }
    if (days < 365) {
        return 3;
    }
    return 4;
}

} // namespace

std::string ItemEvidence::cacheKey() const {
    // Position tells the fields apart, so an absent optional still takes its place as "-". A
    // changed order, class bound or separator yields other keys than those already stored.
    const std::vector<std::string> fields{
        path,
        kind,
        std::to_string(sizeClass(sizeBytes)),
        std::to_string(ageClass(modifiedDays)),
        ownerApp.value_or("-"),
        ownerInstalled ? (*ownerInstalled ? "true" : "false") : "-",
        inUse ? "true" : "false",
        rule.value_or("-"),
        joined(hints, "|"),
        joined(children, "|"),
    };
    return joined(fields, "\x01");
}

JSONValue ItemEvidence::json() const {
    return JSONValue::Object{
        {"path", JSONValue::from(path)},
        {"kind", JSONValue::from(kind)},
        {"size_bytes", JSONValue::from(sizeBytes)},
        {"file_count", JSONValue::from(fileCount)},
        {"modified_days", JSONValue::from(modifiedDays)},
        {"in_use", JSONValue::from(inUse)},
        {"signals", JSONValue::from(hints)},
        {"children", JSONValue::from(children)},
        {"owner_app", JSONValue::from(ownerApp)},
        {"owner_name", JSONValue::from(ownerName)},
        {"owner_installed", JSONValue::from(ownerInstalled)},
        {"rule", JSONValue::from(rule)},
        {"content", JSONValue::from(content)},
        {"sample", JSONValue::from(sample)},
    };
}

JSONValue ItemEvidence::redactedJSON(const Redactor& redactor) const {
    return redactor.json(json(), Redactor::PathMode::homeRelative);
}

JSONValue toJSON(const ItemEvidence& evidence) {
    const JSONValue all = evidence.json();
    // `json()` builds an object, so the pointer is dereferenced unchecked. The members are copied
    // because the nulls are erased from them.
    JSONValue::Object members = *all.objectValue();
    std::erase_if(members, [](const auto& member) { return member.second.isNull(); });
    return members;
}

// The unnamed tag only selects the overload, as a return type cannot.
ItemEvidence fromJSON(const JSONValue& value, std::type_identity<ItemEvidence>) {
    return ItemEvidence{
        .path = value.requiredMember<std::string>("path"),
        .kind = value.requiredMember<std::string>("kind"),
        .sizeBytes = value.requiredMember<std::int64_t>("size_bytes"),
        .fileCount = value.requiredMember<std::int64_t>("file_count"),
        .modifiedDays = value.requiredMember<int>("modified_days"),
        .ownerApp = value.optionalMember<std::string>("owner_app"),
        .ownerName = value.optionalMember<std::string>("owner_name"),
        .ownerInstalled = value.optionalMember<bool>("owner_installed"),
        .inUse = value.requiredMember<bool>("in_use"),
        .rule = value.optionalMember<std::string>("rule"),
        .hints = value.requiredMember<std::vector<std::string>>("signals"),
        .children = value.requiredMember<std::vector<std::string>>("children"),
        .content = value.optionalMember<std::string>("content"),
        .sample = value.optionalMember<std::string>("sample"),
    };
}

} // namespace orvane
