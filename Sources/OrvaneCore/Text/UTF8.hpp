#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orvane {

// File names and process output are bytes here, not always UTF-8. Keep the bytes for
// every file operation; repair them only where text is shown or written as JSON.
bool isValidUTF8(std::string_view bytes);

// The bytes with every invalid sequence replaced by U+FFFD, one replacement per
// maximal invalid subpart (the usual practice), so valid input comes back unchanged.
std::string repairedUTF8(std::string_view bytes);

// The length of the valid UTF-8 sequence that begins at `at`, 0 when none does there.
std::size_t validSequenceLengthAt(std::string_view bytes, std::size_t at);

} // namespace orvane
