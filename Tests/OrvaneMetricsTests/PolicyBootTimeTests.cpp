#include "Platform/SharedBootTime.hpp"
#include "Support/TemporaryFolder.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace orvane {
namespace {

TEST(PolicyBootTimeTest, TheFirstRecordedBootTimeHoldsForTheWholeBoot) {
    testing::TemporaryFolder folder;
    const auto record = folder.path() / "kestrin-boot-time";
    EXPECT_EQ(platform::bootTimeFromRecord(record, "boot-a", 1000), 1000u);
    // A clock step moves the kernel's figure; every later reader keeps the recorded one.
    EXPECT_EQ(platform::bootTimeFromRecord(record, "boot-a", 1600), 1000u);
    // A new boot replaces the record.
    EXPECT_EQ(platform::bootTimeFromRecord(record, "boot-b", 2000), 2000u);
    EXPECT_EQ(platform::bootTimeFromRecord(record, "boot-b", 2500), 2000u);
    std::ofstream(record, std::ios::trunc) << "boot-b garbage\n";
    EXPECT_EQ(platform::bootTimeFromRecord(record, "boot-b", 3000), 3000u);
}

TEST(PolicyBootTimeTest, StartTimesOfThisProcessAgreeWithTheSharedBootTime) {
    const auto first = platform::stableProcessStartTime(::getpid());
    ASSERT_TRUE(first);
    EXPECT_EQ(platform::stableProcessStartTime(::getpid()), first);
}

} // namespace
} // namespace orvane
