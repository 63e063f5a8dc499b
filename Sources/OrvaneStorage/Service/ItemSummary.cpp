/*
 * Builds the displayable summary of one index row and converts it to JSON and back. The factory
 * joins three sources: the row itself, the size estimate computed from it, and the classification
 * the caller supplies. Flag bits become words at that point, and from then on the summary carries
 * only the words, in memory and in JSON alike.
 */
#include "OrvaneStorage/Service/ItemSummary.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneStorage/Model/SizeEstimate.hpp"
#include "OrvaneStorage/Service/Internal/ResultJSON.hpp"

#include <array>
#include <utility>

namespace orvane {
namespace {

// The order the words are shown in, which is not the order of the bits.
constexpr std::array<std::pair<ItemFlags, const char*>, 10> flagWordTable{{
    {ItemFlags::denied, "unreadable"},
    {ItemFlags::incomplete, "partly-unreadable"},
    {ItemFlags::hardLinked, "hard-linked"},
    {ItemFlags::sparse, "sparse"},
    {ItemFlags::mayShareBlocks, "may-share-blocks"},
    {ItemFlags::dataless, "cloud-placeholder"},
    {ItemFlags::mountPoint, "mount-point"},
    {ItemFlags::compressed, "compressed"},
    {ItemFlags::purgeable, "purgeable"},
    {ItemFlags::skipped, "not-scanned"},
}};

} // namespace

std::vector<std::string> ItemSummary::flagWords(ItemFlags flags) {
    std::vector<std::string> words;
    // Walking the table instead of the bits is what fixes the order: a row with both skipped and
    // denied set gives "unreadable", then "not-scanned". A flag without a table entry is passed
    // over silently, so a new flag needs an entry here to be shown.
    for (const auto& [flag, word] : flagWordTable) {
        if (flags.contains(flag)) {
            words.emplace_back(word);
        }
    }
    return words;
}

ItemSummary ItemSummary::of(const IndexedItem& item, const Classification& classification,
                            bool snapshotsPresent, std::string_view home) {
    // The estimate depends on whether local snapshots exist, so the caller must find that out
    // first.
    const SizeEstimate estimate = SizeEstimate::forItem(item, snapshotsPresent);
    ItemSummary summary;
    // Only the stored path is shortened; the classification was made by the caller beforehand and
    // does not see the "~" form.
    summary.path = PathUtil::abbreviate(item.path, home);
    summary.name = item.name;
    summary.kind = item.kind;
    summary.logicalBytes = item.logicalSize;
    summary.allocatedBytes = item.allocatedSize;
    // A negative estimate is raised to 0, so -4096 becomes 0 while 4096 stays as it is. The
    // logical and allocated sizes above are copied unchanged.
    summary.estimatedReclaimableBytes = std::max<std::int64_t>(estimate.estimatedReclaimable, 0);
    summary.reclaimCertainty = estimate.certainty;
    summary.fileCount = item.fileCount;
    summary.modified = item.modified;
    summary.flags = flagWords(item.flags);
    summary.category = classification.category;
    summary.risk = classification.risk;
    summary.title = classification.title;
    return summary;
}

// The kind is written as its number and the modified date in the requested form; the remaining
// members do not depend on the date form.
JSONValue toJSON(const ItemSummary& summary, DateForm dates) {
    return JSONValue::Object{
        {"path", JSONValue::from(summary.path)},
        {"name", JSONValue::from(summary.name)},
        {"kind", JSONValue::from(toNumber(summary.kind))},
        {"logicalBytes", JSONValue::from(summary.logicalBytes)},
        {"allocatedBytes", JSONValue::from(summary.allocatedBytes)},
        {"estimatedReclaimableBytes", JSONValue::from(summary.estimatedReclaimableBytes)},
        {"reclaimCertainty", toJSON(summary.reclaimCertainty)},
        {"fileCount", JSONValue::from(summary.fileCount)},
        {"modified", encodeDate(summary.modified, dates)},
        {"flags", JSONValue::from(summary.flags)},
        {"category", toJSON(summary.category)},
        {"risk", toJSON(summary.risk)},
        {"title", JSONValue::from(summary.title)},
    };
}

ItemSummary fromJSON(const JSONValue& json, std::type_identity<ItemSummary>) {
    ItemSummary summary;
    summary.path = json.requiredMember<std::string>("path");
    summary.name = json.requiredMember<std::string>("name");
    // Goes through the checked conversion, so a number that maps to no kind throws
    // JSONDecodingError instead of producing an invalid enumerator.
    summary.kind = ResultJSON::requiredItemKind(json, "kind");
    summary.logicalBytes = json.requiredMember<std::int64_t>("logicalBytes");
    summary.allocatedBytes = json.requiredMember<std::int64_t>("allocatedBytes");
    summary.estimatedReclaimableBytes =
        json.requiredMember<std::int64_t>("estimatedReclaimableBytes");
    summary.reclaimCertainty = json.requiredMember<ReclaimCertainty>("reclaimCertainty");
    summary.fileCount = json.requiredMember<std::int64_t>("fileCount");
    summary.modified = json.requiredMember<Date>("modified");
    // The words are taken as they come and are not compared with the word table.
    summary.flags = json.requiredMember<std::vector<std::string>>("flags");
    summary.category = json.requiredMember<DataCategory>("category");
    summary.risk = json.requiredMember<RiskLevel>("risk");
    summary.title = json.requiredMember<std::string>("title");
    return summary;
}

} // namespace orvane
