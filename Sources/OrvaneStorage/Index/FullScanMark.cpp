/*
 * Keeps the two scan times as decimal text in the index's meta table, writing through textOf and
 * reading back through dateOf, so a change to one text format needs the same change in the other.
 */
#include "OrvaneStorage/Index/FullScanMark.hpp"

#include "OrvaneStorage/Index/StorageIndex.hpp"

#include <charconv>
#include <string>

namespace orvane::FullScanMark {

namespace {

constexpr std::string_view startedKey = "full_scan_started";
constexpr std::string_view completedKey = "full_scan_completed";

std::optional<Date> dateOf(const std::optional<std::string>& text) {
    if (!text) {
        return std::nullopt;
    }
    double seconds = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), seconds);
    // The whole text must be a number: "12.5x" stops at the x, short of the end, and counts as
    // absent, not as 12.5.
    if (error != std::errc() || end != text->data() + text->size()) {
        return std::nullopt;
    }
    return Date(seconds);
}

std::string textOf(Date at) {
    char buffer[64];
    // Without a precision, to_chars writes the shortest text that from_chars turns back into the
    // same double.
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, at.secondsSince1970);
    return error == std::errc() ? std::string(buffer, end) : std::string("0");
}

} // namespace

bool isFull(ScanKind kind) {
    return kind == ScanKind::fullHome || kind == ScanKind::fullVolume;
}

void begin(StorageIndex& index, Date at) {
    index.setMeta(startedKey, textOf(at));
}

void complete(StorageIndex& index, Date at) {
    index.setMeta(completedKey, textOf(at));
}

State read(const StorageIndex& index) {
    return {dateOf(index.meta(startedKey)), dateOf(index.meta(completedKey))};
}

} // namespace orvane::FullScanMark
