/*
 * Checks the figures and the exact sentences shown for space that a removal may free, and for
 * space it did free. The first part feeds items with chosen sizes and flags to SizeEstimate and
 * compares the reclaimable bytes, the certainty and the ordered caveats. The second part gives
 * RecoveredSpace the free space before and after, and checks at which gains a caveat appears. Both
 * run from tables whose rows sit on or beside the limits.
 */
#include "OrvaneCore/Text/Format.hpp"
#include "OrvaneStorage/Model/RecoveredSpace.hpp"
#include "OrvaneStorage/Model/SizeEstimate.hpp"

#include <gtest/gtest.h>
#include <limits>

namespace orvane {
namespace {

// The sentences are spelled out here, not taken from the code under test, so a change of wording
// there fails these tests.
const std::string noUnsharedBytes =
    "This filesystem does not report unshared bytes; the estimate is the allocated size.";
const std::string hardLinks =
    "Has other hard links: blocks are freed only when the last link is removed.";
const std::string clones = "May share blocks with clones.";
const std::string snapshots =
    "Local btrfs snapshots exist: space may stay in use until they are removed.";
const std::string unreadable =
    "Part of this folder could not be read, so its size is a lower bound.";
const std::string placeholder = "Cloud placeholder: the content is not stored on this disk.";

// The caveats are compared as a whole list, so their order counts as well as their text.
struct EstimateCase {
    const char* label;
    std::int64_t allocated;
    std::optional<std::int64_t> privateSize;
    ItemFlags flags;
    bool snapshotsPresent;
    std::int64_t reclaimable;
    ReclaimCertainty certainty;
    std::vector<std::string> caveats;
};

TEST(SizeEstimate, ForItemFollowsTheStepsInOrder) {
    // 10,000,000 allocated less 4,000,000 private leaves 6,000,000 shared. Format::bytes writes
    // the number, so the test does not depend on its style.
    const std::string sixMegabytesShared =
        Format::bytes(std::int64_t{6'000'000}) +
        " is shared with other files (clones or hard links) and would not be freed.";
    // The reclaimable figure is the private size kept between 0 and the allocated size, or the
    // allocated size when there is no private one: 9000 of 8192 gives 8192, and -10 gives 0 with
    // 4096 + 10 = 4106 bytes called shared. A placeholder frees 0 whatever its sizes.
    const EstimateCase cases[] = {
        {"no private size, no flags",
         8192,
         std::nullopt,
         {},
         false,
         8192,
         ReclaimCertainty::likelyLower,
         {noUnsharedBytes}},
        {"private size equal", 8192, 8192, {}, false, 8192, ReclaimCertainty::exact, {}},
        {"private size above", 8192, 9000, {}, false, 8192, ReclaimCertainty::exact, {}},
        {"part shared",
         10'000'000,
         4'000'000,
         {},
         false,
         4'000'000,
         ReclaimCertainty::exact,
         {sixMegabytesShared}},
        {"hard links then snapshots",
         4096,
         4096,
         ItemFlags::hardLinked,
         true,
         4096,
         ReclaimCertainty::likelyLower,
         {hardLinks, snapshots}},
        {"clone sentence needs a missing private size",
         4096,
         4096,
         ItemFlags::mayShareBlocks,
         false,
         4096,
         ReclaimCertainty::exact,
         {}},
        {"clone sentence without private size",
         4096,
         std::nullopt,
         ItemFlags::mayShareBlocks,
         false,
         4096,
         ReclaimCertainty::likelyLower,
         {noUnsharedBytes, clones}},
        {"unknown wins over snapshots",
         4096,
         4096,
         ItemFlags::incomplete,
         true,
         4096,
         ReclaimCertainty::unknown,
         {snapshots, unreadable}},
        {"placeholder after unreadable",
         4096,
         4096,
         ItemFlags{ItemFlags::dataless, ItemFlags::denied},
         false,
         0,
         ReclaimCertainty::unknown,
         {unreadable, placeholder}},
        {"negative private size clamps at 0",
         4096,
         -10,
         {},
         false,
         0,
         ReclaimCertainty::exact,
         {Format::bytes(std::int64_t{4106}) +
          " is shared with other files (clones or hard links) and would not be freed."}},
    };
    for (const EstimateCase& c : cases) {
        IndexedItem item;
        // Differs from the allocated and private sizes in the table, so a mix-up of the fields
        // would show.
        item.logicalSize = 12345;
        item.allocatedSize = c.allocated;
        item.privateSize = c.privateSize;
        item.flags = c.flags;
        const SizeEstimate estimate = SizeEstimate::forItem(item, c.snapshotsPresent);
        EXPECT_EQ(estimate.logical, 12345) << c.label;
        EXPECT_EQ(estimate.allocated, c.allocated) << c.label;
        EXPECT_EQ(estimate.estimatedReclaimable, c.reclaimable) << c.label;
        EXPECT_EQ(estimate.certainty, c.certainty) << c.label;
        EXPECT_EQ(estimate.caveats, c.caveats) << c.label;
    }
}

TEST(ReclaimCertainty, Texts) {
    EXPECT_EQ(rawValue(ReclaimCertainty::likelyLower), "likelyLower");
    EXPECT_EQ(reclaimCertainty("exact"), ReclaimCertainty::exact);
    // The text must match in case; an unknown one gives no value instead of a default.
    EXPECT_EQ(reclaimCertainty("Exact"), std::nullopt);
}

const char* const nothingExpected =
    "No space was expected to be freed; the change comes from other activity on the volume.";
const char* const wellBelow =
    "Measured gain is well below the estimate: snapshots, clones or other writes on the volume "
    "are the likely reasons. The file system may also release space with a delay.";
const char* const exceeds =
    "Measured gain exceeds the estimate: other processes freed space at the same time.";

struct RecoveredCase {
    std::int64_t expected;
    std::int64_t gain;
    const char* caveat; // null: none
};

TEST(RecoveredSpace, CaveatThresholds) {
    // With nothing expected, any change but 0 gets a caveat. Otherwise a gain under half the
    // estimate is well below it: half of 1,000,000 is 500,000, so 499,999 is and 500,000 is not.
    // Doubling the estimate is not enough to exceed it; the excess must also pass 67,108,864
    // bytes. For an estimate of 1, a gain of 67,108,865 is exactly that much over and stays
    // silent, and one byte more does not.
    const RecoveredCase cases[] = {
        {0, 0, nullptr},
        {0, -4096, nothingExpected},
        {0, 1, nothingExpected},
        {1'000'000, 499'999, wellBelow},
        {1'000'000, 500'000, nullptr},
        {1'000'000, 2'000'001, nullptr},
        {1'000'000, -1, wellBelow},
        {100'000'000, 250'000'000, exceeds},
        {1, 67'108'865, nullptr},
        {1, 67'108'866, exceeds},
        {3, 1, nullptr}, // 3 / 2 rounds toward zero to 1: a gain of 1 is not below it
        {3, 0, wellBelow},
    };
    for (const RecoveredCase& c : cases) {
        // Large enough that the free space afterwards stays positive for the negative gains too.
        const std::int64_t before = 10'000'000'000;
        const RecoveredSpace space = RecoveredSpace::measure(before, before + c.gain, c.expected);
        EXPECT_EQ(space.measuredGain, c.gain) << c.expected << " " << c.gain;
        EXPECT_EQ(space.freeBefore, before);
        EXPECT_EQ(space.expected, c.expected);
        if (c.caveat == nullptr) {
            EXPECT_EQ(space.caveat, std::nullopt) << c.expected << " " << c.gain;
        } else {
            EXPECT_EQ(space.caveat, std::optional<std::string>(c.caveat))
                << c.expected << " " << c.gain;
        }
    }
}

TEST(RecoveredSpace, FiguresBeyondTheRangeSaturate) {
    constexpr auto top = std::numeric_limits<std::int64_t>::max();
    constexpr auto bottom = std::numeric_limits<std::int64_t>::min();
    // The true difference is 2^64 - 1, about twice what the type can hold.
    EXPECT_EQ(RecoveredSpace::measure(bottom, top, 1).measuredGain, top);
    EXPECT_EQ(RecoveredSpace::measure(top, bottom, 1).measuredGain, bottom);
    // The estimate is 2^62, and its double is one past the largest value. The gain of 2^63 - 1 is
    // still below that double, so no caveat belongs here; a doubling that wrapped to a negative
    // number would bring one.
    const RecoveredSpace huge = RecoveredSpace::measure(0, top, top / 2 + 1);
    EXPECT_EQ(huge.caveat, std::nullopt);
}

} // namespace
} // namespace orvane
