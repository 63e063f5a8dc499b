/*
 * Turns a growing byte buffer into pieces of valid UTF-8 text. Each call takes the whole buffer so
 * far, and delivered_ remembers how much was handed out, so earlier bytes must stay in place.
 */
#include "OrvaneAI/Llama/Internal/LlamaTextStream.hpp"

#include "OrvaneCore/Text/UTF8.hpp"

namespace orvane {

namespace {

constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";

// Whether `bytes` is the beginning of one multi-byte character still missing its end.
bool isIncompleteCharacter(std::string_view bytes) {
    const auto lead = static_cast<unsigned char>(bytes.front());
    std::size_t length = 0;
    // C0, C1 and F5 upwards never begin a character, so the ranges leave them out.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
    } else {
        return false;
    }
    if (bytes.size() >= length) {
        return false;
    }
    for (std::size_t index = 1; index < bytes.size(); ++index) {
        if ((static_cast<unsigned char>(bytes[index]) & 0xC0) != 0x80) {
            return false;
        }
    }
    return true;
}

} // namespace

std::string LlamaTextStream::take(std::string_view bytes) {
    std::string ready;
    while (delivered_ < bytes.size()) {
        const std::string_view rest = bytes.substr(delivered_);
        // Shrinks from the end to the longest valid prefix.
        std::size_t valid = rest.size();
        while (valid > 0 && !isValidUTF8(rest.substr(0, valid))) {
            --valid;
        }
        if (valid > 0) {
            ready.append(rest.substr(0, valid));
            delivered_ += valid;
        } else if (isIncompleteCharacter(rest)) {
            // Held back until more bytes come: E2 82 waits, and once AC follows, the next call
            // returns the euro sign.
            break;
        } else {
            // One mark per bad byte: E2 41 gives the mark, then "A".
            ready.append(replacementCharacter);
            delivered_ += 1;
        }
    }
    return ready;
}

} // namespace orvane
