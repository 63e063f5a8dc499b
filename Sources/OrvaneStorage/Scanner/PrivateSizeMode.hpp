#pragma once

namespace orvane {

// When a directory read works out the bytes that belong to a file alone.
enum class PrivateSizeMode {
    always,     // for every regular file
    whenShared, // looked into only where the file may share blocks; otherwise the allocated size
    never,      // no private sizes and no file flags beyond what the listing gives
};

} // namespace orvane
