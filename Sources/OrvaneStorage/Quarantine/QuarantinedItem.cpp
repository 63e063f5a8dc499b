/*
 * Converts a journal item from a database row to a value, and between that value and JSON. Reading
 * a row falls back field by field, so one odd value does not cost the caller the whole list, while
 * reading JSON asks for most members as required. A new field has to be added to decode, toJSON
 * and fromJSON together, under the same member name in the last two.
 */
#include "OrvaneStorage/Quarantine/QuarantinedItem.hpp"

namespace orvane {

namespace {

// NULL and a value that is not an integer both become 0 here, so use it only where that difference
// does not matter.
std::int64_t integer(const Row& row, std::string_view column) {
    return row[column].intValue().value_or(0);
}

// Stays optional so that nullable columns such as rule and error keep "absent" apart from an empty
// text.
std::optional<std::string> text(const Row& row, std::string_view column) {
    return row[column].textValue();
}

std::optional<Date> date(const Row& row, std::string_view column) {
    if (const auto seconds = row[column].doubleValue()) {
        // The column holds seconds since 1970 as a real number, as the journal writes it.
        return Date(*seconds);
    }
    return std::nullopt;
}

} // namespace

QuarantinedItem QuarantinedItem::decode(const Row& row) {
    QuarantinedItem item;
    item.id = integer(row, "id");
    item.batchID = text(row, "batch").value_or("");
    item.originalPath = text(row, "original").value_or("");
    item.storedName = text(row, "stored").value_or("");
    item.identity.key.dev = integer(row, "dev");
    // Stored as the bit pattern, so inode numbers above the signed range come back whole.
    item.identity.key.inode = static_cast<std::uint64_t>(integer(row, "inode"));
    item.identity.isDirectory = row["is_dir"].intValue().value_or(0) != 0;
    item.allocatedSize = integer(row, "allocated");
    // The fallback is a final state, so a row whose state is not understood does not pass for one
    // that can still be restored or purged.
    item.state = quarantineState(text(row, "state").value_or("")).value_or(QuarantineState::failed);
    item.category =
        dataCategory(text(row, "category").value_or("")).value_or(DataCategory::unknown);
    item.ruleID = text(row, "rule");
    item.title = text(row, "title").value_or("");
    // This date is not optional in the item, so an unreadable one becomes the start of 1970.
    item.quarantinedAt = date(row, "t_created").value_or(Date(0));
    item.finishedAt = date(row, "t_finished");
    item.restoredPath = text(row, "restored_path");
    item.error = text(row, "error");
    return item;
}

JSONValue toJSON(const QuarantinedItem& item, DateForm dates) {
    JSONValue::Object members;
    members.emplace("id", item.id);
    members.emplace("batchID", item.batchID);
    members.emplace("originalPath", item.originalPath);
    members.emplace("storedName", item.storedName);
    members.emplace("identity", toJSON(item.identity));
    members.emplace("allocatedSize", item.allocatedSize);
    members.emplace("state", toJSON(item.state));
    members.emplace("category", toJSON(item.category));
    // An absent value leaves its member out instead of writing null.
    if (item.ruleID) {
        members.emplace("ruleID", *item.ruleID);
    }
    members.emplace("title", item.title);
    members.emplace("quarantinedAt", encodeDate(item.quarantinedAt, dates));
    if (item.finishedAt) {
        members.emplace("finishedAt", encodeDate(*item.finishedAt, dates));
    }
    if (item.restoredPath) {
        members.emplace("restoredPath", *item.restoredPath);
    }
    if (item.error) {
        members.emplace("error", *item.error);
    }
    return JSONValue(std::move(members));
}

QuarantinedItem fromJSON(const JSONValue& value, std::type_identity<QuarantinedItem>) {
    QuarantinedItem item;
    item.id = value.requiredMember<std::int64_t>("id");
    item.batchID = value.requiredMember<std::string>("batchID");
    item.originalPath = value.requiredMember<std::string>("originalPath");
    item.storedName = value.requiredMember<std::string>("storedName");
    item.identity = value.requiredMember<FileIdentity>("identity");
    item.allocatedSize = value.requiredMember<std::int64_t>("allocatedSize");
    item.state = value.requiredMember<QuarantineState>("state");
    item.category = value.requiredMember<DataCategory>("category");
    // The optional members here are the same four that toJSON may leave out: ruleID, finishedAt,
    // restoredPath and error.
    item.ruleID = value.optionalMember<std::string>("ruleID");
    item.title = value.requiredMember<std::string>("title");
    item.quarantinedAt = value.requiredMember<Date>("quarantinedAt");
    item.finishedAt = value.optionalMember<Date>("finishedAt");
    item.restoredPath = value.optionalMember<std::string>("restoredPath");
    item.error = value.optionalMember<std::string>("error");
    return item;
}

} // namespace orvane
