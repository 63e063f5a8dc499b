/*
 * Pins down the textual path helpers and the wording and equality of storage errors. Paths are
 * handled purely as text here: they are normalised, compared by whole components and shortened
 * with a tilde, and none of the paths used needs to exist. The error tests check that the message
 * is fit for display while the payload keeps the exact bytes.
 */
#include "OrvaneStorage/PathUtil.hpp"
#include "OrvaneStorage/StorageError.hpp"
#include "Platform/ErrorMessage.hpp"

#include <cerrno>
#include <gtest/gtest.h>

namespace orvane {
namespace {

struct NormalizeCase {
    // A full string rather than a C string, because one case has a zero byte in the middle.
    std::string input;
    std::optional<std::string> expected;
};

TEST(PathUtil, Normalize) {
    // Repeated slashes, single dots and a trailing slash disappear, but a parent step makes the
    // whole path invalid instead of being resolved. Three dots are an ordinary name. The explicit
    // length 4 keeps the zero byte, since a plain literal would end at "/a" and be accepted.
    const NormalizeCase cases[] = {
        {"/Users//me/./Library/", "/Users/me/Library"},
        {"//Users/./shared/", "/Users/shared"},
        {"/", "/"},
        {"//", "/"},
        {"/./.", "/"},
        {"/a/b", "/a/b"},
        {"/Caf\xc3\xa9/\xff", "/Caf\xc3\xa9/\xff"}, // bytes are kept as they are
        {"/CASE/kept", "/CASE/kept"},
        {"relative/path", std::nullopt},
        {"", std::nullopt},
        {"/a/../b", std::nullopt},
        {"/a/..", std::nullopt},
        {"/a/...", "/a/..."},
        {std::string("/a\0b", 4), std::nullopt},
    };
    for (const NormalizeCase& c : cases) {
        EXPECT_EQ(PathUtil::normalize(c.input), c.expected) << c.input;
    }
}

struct InsideCase {
    const char* path;
    const char* folder;
    bool inside;
};

TEST(PathUtil, IsSameOrInside) {
    // A shared text prefix isn't enough: /Users/meme begins with /Users/me but is a sibling. The
    // folder has to be normalised already, as one with a trailing slash contains nothing, with the
    // root as the exception. Letter case counts, unlike in pattern matching.
    const InsideCase cases[] = {
        {"/Users/me", "/Users/me", true},
        {"/Users/me/Library", "/Users/me", true},
        {"/Users/me/Library/Caches", "/Users/me", true},
        {"/Users/meme", "/Users/me", false},
        {"/Users/me-2/x", "/Users/me", false},
        {"/Users", "/Users/me", false},
        {"/anything/at/all", "/", true},
        {"/", "/", true},
        {"/Users/me/Library", "/Users/me/", false},
        {"/users/me", "/Users/me", false},
    };
    for (const InsideCase& c : cases) {
        EXPECT_EQ(PathUtil::isSameOrInside(c.path, c.folder), c.inside)
            << c.path << " in " << c.folder;
    }
}

TEST(PathUtil, Abbreviate) {
    EXPECT_EQ(PathUtil::abbreviate("/home/me", "/home/me"), "~");
    EXPECT_EQ(PathUtil::abbreviate("/home/me/Library", "/home/me"), "~/Library");
    // The home folder must end at a component boundary to be replaced.
    EXPECT_EQ(PathUtil::abbreviate("/home/meme", "/home/me"), "/home/meme");
    EXPECT_EQ(PathUtil::abbreviate("/etc", "/home/me"), "/etc");
}

TEST(StorageError, Descriptions) {
    EXPECT_STREQ(StorageError::notADirectory("/a/f").what(), "Not a directory: /a/f");
    EXPECT_STREQ(StorageError::invalidPath("a/b").what(), "Invalid path: a/b");
    EXPECT_STREQ(StorageError::notIndexed("/x").what(), "Not in the storage index: /x");
    EXPECT_STREQ(StorageError::refused("The folder is in use.").what(),
                 "Refused: The folder is in use.");
    EXPECT_STREQ(StorageError::cancelled().what(), "Cancelled");
    const std::string denied = StorageError::cannotOpen("/root/x", EACCES).what();
    // The first check ties the message to the platform's own error text, the second fixes the
    // words a user reads.
    EXPECT_EQ(denied, "Cannot open /root/x: " + platform::errorMessage(EACCES));
    EXPECT_EQ(denied, "Cannot open /root/x: Permission denied");
    // A path whose bytes are not UTF-8 is shown repaired and kept as given.
    const StorageError odd = StorageError::notIndexed("/bad\xff");
    // The lone byte FF is not valid UTF-8 and becomes the replacement character, EF BF BD in the
    // message. The payload must keep FF, or it would no longer name the same file.
    EXPECT_STREQ(odd.what(), "Not in the storage index: /bad\xef\xbf\xbd");
    EXPECT_EQ(odd.payload(), "/bad\xff");
}

TEST(StorageError, EqualityByCaseAndPayload) {
    EXPECT_EQ(StorageError::cancelled(), StorageError::cancelled());
    EXPECT_NE(StorageError::refused("One."), StorageError::refused("Two."));
    EXPECT_NE(StorageError::notIndexed("/a"), StorageError::invalidPath("/a"));
    // Same case and same path, yet the error number alone makes them differ.
    EXPECT_NE(StorageError::cannotOpen("/a", EACCES), StorageError::cannotOpen("/a", ENOENT));
    EXPECT_THROW(throw StorageError::cancelled(), std::runtime_error);
}

} // namespace
} // namespace orvane
