/*
 * Pins the messages of storage errors and what makes two errors equal. Each factory builds a
 * message from its payload, and two errors match only if their case, payload and error code agree.
 */
#include "OrvaneStorage/StorageError.hpp"
#include "Platform/ErrorMessage.hpp"

#include <cerrno>
#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(StorageError, Descriptions) {
    EXPECT_STREQ(StorageError::notADirectory("/a/f").what(), "Not a directory: /a/f");
    EXPECT_STREQ(StorageError::invalidPath("a/b").what(), "Invalid path: a/b");
    EXPECT_STREQ(StorageError::notIndexed("/x").what(), "Not in the storage index: /x");
    EXPECT_STREQ(StorageError::refused("The folder is in use.").what(),
                 "Refused: The folder is in use.");
    EXPECT_STREQ(StorageError::cancelled().what(), "Cancelled");
    // Copied into a string because the error is a temporary: a pointer kept from `what()` would
    // dangle after this statement.
    const std::string denied = StorageError::cannotOpen("/root/x", EACCES).what();
    EXPECT_EQ(denied, "Cannot open /root/x: " + platform::errorMessage(EACCES));
    EXPECT_EQ(denied, "Cannot open /root/x: Permission denied");
    // A path whose bytes are not UTF-8 is shown repaired and kept as given.
    const StorageError odd = StorageError::notIndexed("/bad\xff");
    // The stray byte 0xFF turns into EF BF BD, the UTF-8 form of U+FFFD, in the message only.
    EXPECT_STREQ(odd.what(), "Not in the storage index: /bad\xef\xbf\xbd");
    EXPECT_EQ(odd.payload(), "/bad\xff");
    EXPECT_EQ(odd.description(), odd.what());
}

TEST(StorageError, EqualityByCaseAndPayload) {
    EXPECT_EQ(StorageError::cancelled(), StorageError::cancelled());
    EXPECT_NE(StorageError::refused("One."), StorageError::refused("Two."));
    EXPECT_NE(StorageError::notIndexed("/a"), StorageError::invalidPath("/a"));
    // Same case and path, so the error code alone must tell them apart.
    EXPECT_NE(StorageError::cannotOpen("/a", EACCES), StorageError::cannotOpen("/a", ENOENT));
    EXPECT_THROW(throw StorageError::cancelled(), std::runtime_error);
}

} // namespace
} // namespace orvane
