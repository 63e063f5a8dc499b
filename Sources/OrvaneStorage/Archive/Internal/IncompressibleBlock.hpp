#pragma once

#include <cstdint>
#include <span>

namespace orvane::archive_detail {

// Whether a block is data that LZMA cannot shrink (compressed or encrypted files), told for a
// few milliseconds where trying takes seconds: every piece of it uses the byte values about
// evenly, and no run of it comes back within the block, so that neither the coder's
// probabilities nor its matches would gain anything. A block that fails either test, or is
// too short to tell, is not.
bool looksIncompressible(std::span<const std::uint8_t> block);

} // namespace orvane::archive_detail
