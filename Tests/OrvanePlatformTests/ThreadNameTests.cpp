/*
 * Checks that a name is cut to the 15 bytes Linux keeps before the terminating NUL, without
 * splitting a UTF-8 character.
 */
#include "Platform/ThreadName.hpp"

#include <gtest/gtest.h>

namespace orvane::platform {
namespace {

// In the last case the two-byte character fills bytes 14 and 15 and stays.
TEST(ThreadName, TruncatesToTheKernelLimitOnACharacterBoundary) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"short", "short"},
        {"exactly15bytes!", "exactly15bytes!"},
        {"kestrin.storage.watcher", "kestrin.storage"},
        // "é" spans bytes 15 and 16: it is dropped whole.
        {"abcdefghijklmn\xC3\xA9z", "abcdefghijklmn"},
        {"abcdefghijklm\xC3\xA9z", "abcdefghijklm\xC3\xA9"},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(truncatedThreadName(name), expected) << name;
    }
}

} // namespace
} // namespace orvane::platform
