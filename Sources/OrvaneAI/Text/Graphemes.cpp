/*
 * Finds where user-visible characters end in UTF-8 text, using ICU's character break iterator, to
 * count them or to cut a text after a given number. Both public functions first repair the text,
 * then hand a visitor to the shared cluster walk. The visitor's return value decides whether the
 * walk goes on.
 */
#include "OrvaneAI/Text/Graphemes.hpp"

#include "OrvaneCore/Text/UTF8.hpp"

#include <memory>
#include <unicode/brkiter.h>
#include <unicode/utext.h>

namespace orvane::graphemes {

namespace {

struct UTextCloser {
    void operator()(UText* text) const { utext_close(text); }
};

// Calls `visit(endOffset)` at the end of each cluster, in order, while it returns true.
// Without a break iterator (ICU data missing) every code point counts as a cluster, which
// still never splits a UTF-8 sequence.
template <typename Visit> void forEachClusterEnd(const std::string& text, Visit visit) {
    UErrorCode status = U_ZERO_ERROR;
    // The UText refers to the bytes of `text` without copying them, so `text` must stay unchanged
    // during the walk. The iterator's offsets are then byte offsets.
    std::unique_ptr<UText, UTextCloser> utext(
        utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status));
    std::unique_ptr<icu::BreakIterator> iterator;
    if (U_SUCCESS(status)) {
        iterator.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    }
    if (U_SUCCESS(status) && iterator) {
        iterator->setText(utext.get(), status);
    }
    if (U_FAILURE(status) || !iterator) {
        for (std::size_t index = 0; index < text.size(); ++index) {
            // A byte ends a sequence when the next one is not a continuation byte (10xxxxxx): for
            // C3 A9 61 the visits are 2 and 3.
            const bool endsSequence = index + 1 == text.size() ||
                                      (static_cast<unsigned char>(text[index + 1]) & 0xC0) != 0x80;
            if (endsSequence && !visit(index + 1)) {
                return;
            }
        }
        return;
    }
    iterator->first();
    for (int32_t end = iterator->next(); end != icu::BreakIterator::DONE; end = iterator->next()) {
        if (!visit(static_cast<std::size_t>(end))) {
            return;
        }
    }
}

} // namespace

std::size_t count(std::string_view text) {
    const std::string valid = repairedUTF8(text);
    std::size_t clusters = 0;
    forEachClusterEnd(valid, [&](std::size_t) {
        ++clusters;
        return true;
    });
    return clusters;
}

std::string prefix(std::string_view text, std::size_t limit) {
    std::string valid = repairedUTF8(text);
    // The visitor counts from 1, so it would never match a limit of 0 and the whole text would
    // come back.
    if (limit == 0) {
        return {};
    }
    std::size_t clusters = 0;
    std::size_t cut = valid.size();
    forEachClusterEnd(valid, [&](std::size_t end) {
        ++clusters;
        if (clusters == limit) {
            cut = end;
            return false;
        }
        return true;
    });
    valid.resize(cut);
    return valid;
}

} // namespace orvane::graphemes
