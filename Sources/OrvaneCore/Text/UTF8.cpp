/*
 * Checks and repairs UTF-8 with one shared decoding step, which returns the length of the sequence
 * at an offset or 0 when it is malformed. The public functions differ in how they treat that 0:
 * the check stops, the repair writes a replacement and skips the bad bytes, and the single lookup
 * passes it on.
 */
#include "OrvaneCore/Text/UTF8.hpp"

#include <cstddef>
#include <cstdint>

namespace orvane {
namespace {

// Length of the valid sequence at `at`, or 0 with `consumed` set to the length of the
// maximal invalid subpart that a single U+FFFD replaces.
std::size_t validSequenceLength(std::string_view bytes, std::size_t at, std::size_t& consumed) {
    // Plain char may be signed, so without the cast bytes from 0x80 up could compare as negative
    // numbers.
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    const std::uint8_t lead = byte(at);
    // Starts at one so that the repair loop moves forward even when the lead byte itself is bad.
    consumed = 1;
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    // The lead byte can narrow the range of the second byte only; later bytes take the full 0x80
    // to 0xBF.
    std::uint8_t low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) {
            low = 0xA0; // overlong
        } else if (lead == 0xED) {
            high = 0x9F; // surrogates
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) {
            low = 0x90;
        } else if (lead == 0xF4) {
            high = 0x8F; // above U+10FFFF
        }
    } else {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (at + i >= bytes.size()) {
            return 0;
        }
        const std::uint8_t next = byte(at + i);
        const std::uint8_t min = i == 1 ? low : 0x80;
        const std::uint8_t max = i == 1 ? high : 0xBF;
        if (next < min || next > max) {
            return 0;
        }
        // For E2 82 41 this reaches 2 before 41 fails, so one replacement covers E2 82 and 41 is
        // then read afresh as "A".
        consumed = i + 1;
    }
    return length;
}

} // namespace

bool isValidUTF8(std::string_view bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t consumed = 0;
        const std::size_t length = validSequenceLength(bytes, at, consumed);
        if (length == 0) {
            return false;
        }
        at += length;
    }
    return true;
}

std::size_t validSequenceLengthAt(std::string_view bytes, std::size_t at) {
    std::size_t consumed = 0;
    return at < bytes.size() ? validSequenceLength(bytes, at, consumed) : 0;
}

std::string repairedUTF8(std::string_view bytes) {
    std::string result;
    result.reserve(bytes.size());
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t consumed = 0;
        const std::size_t length = validSequenceLength(bytes, at, consumed);
        if (length == 0) {
            result += "\xEF\xBF\xBD";
            at += consumed;
        } else {
            result.append(bytes.substr(at, length));
            at += length;
        }
    }
    return result;
}

} // namespace orvane
