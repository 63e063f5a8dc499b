#include "OrvaneStorage/Quarantine/QuarantineNames.hpp"

#include <algorithm>
#include <memory>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/utext.h>

namespace orvane::QuarantineNames {

namespace {

// The byte offset of the last character boundary at or before `limit`.
std::size_t boundaryAtOrBefore(std::string_view text, std::size_t limit) {
    UErrorCode status = U_ZERO_ERROR;
    // Over the bytes themselves, so that offsets are byte offsets and nothing is repaired.
    std::unique_ptr<UText, decltype(&utext_close)> utext(
        utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status),
        utext_close);
    std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !utext || !breaks) {
        // Without the rules, never split a multi-byte sequence at least.
        std::size_t cut = limit;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        return cut;
    }
    breaks->setText(utext.get(), status);
    if (U_FAILURE(status)) {
        return 0;
    }
    // The iterator snaps an offset inside a code point backwards past the whole character,
    // so it is asked at a code point's start.
    std::size_t start = limit;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
        --start;
    }
    if (breaks->isBoundary(static_cast<int32_t>(start))) {
        return start;
    }
    const int32_t boundary = breaks->preceding(static_cast<int32_t>(start));
    return boundary == icu::BreakIterator::DONE ? 0 : static_cast<std::size_t>(boundary);
}

} // namespace

std::string storedName(std::int64_t rowID, std::string_view component) {
    std::string_view kept = component;
    if (kept.size() > storedComponentLimit) {
        kept = kept.substr(0, boundaryAtOrBefore(component, storedComponentLimit));
    }
    return std::to_string(rowID) + "-" + std::string(kept);
}

std::string conflictName(std::string_view name, int n) {
    const std::string suffix =
        n == 1 ? std::string(" (restored)") : " (restored " + std::to_string(n) + ")";
    const std::size_t dot = name.rfind('.');
    // The suffix goes before a path extension, except in a name that begins with ".".
    const bool hasExtension = dot != std::string_view::npos && dot + 1 < name.size();
    if (!hasExtension || name.front() == '.') {
        return std::string(name) + suffix;
    }
    return std::string(name.substr(0, dot)) + suffix + "." + std::string(name.substr(dot + 1));
}

std::string batchID(Date now, std::string_view uuid) {
    std::string stamp = now.iso8601();
    std::erase(stamp, ':');
    return stamp + "-" + std::string(uuid.substr(0, std::min<std::size_t>(6, uuid.size())));
}

std::string workingName(std::string_view uuid) {
    return ".kestrin-removing-" +
           std::string(uuid.substr(0, std::min<std::size_t>(8, uuid.size())));
}

} // namespace orvane::QuarantineNames
