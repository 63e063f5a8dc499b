/*
 * Checks how parallel lists of paths and raw flag words become cache invalidations: a single
 * directory, a whole subtree, a full rescan with a reason, or nothing. The first test feeds one
 * event at a time to pin down path trimming and which flag wins when several are set. The second
 * passes a batch to cover duplicates and lists of unequal length, and the last covers the equality
 * and hashing of the result values.
 */
#include "OrvaneStorage/Watcher/FSEventInterpreter.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <unordered_set>

namespace orvane {
namespace {

namespace Flags = FSEventInterpreter;

TEST(FSEventInterpreter, EachFlagCombinationGivesItsInvalidation) {
    // Completed with the trimmed path: an event for "/a/b/" must yield a reason ending in "/a/b".
    const std::string moved = "A watched folder was moved, renamed or deleted: ";
    const struct {
        std::string path;
        std::uint32_t flags;
        // nullopt means the event must produce no invalidation, as when historyDone is set, even
        // beside kernelDropped.
        std::optional<FSInvalidation> expected;
    } cases[] = {
        {"/a/b/", 0, FSInvalidation::directory("/a/b")},
        {"/a/b///", 0, FSInvalidation::directory("/a/b")},
        {"//", 0, FSInvalidation::directory("/")},
        {"/", 0, FSInvalidation::directory("/")},
        {"/a/b", 1u << 20, FSInvalidation::directory("/a/b")},
        {"/a/b/", Flags::mustScanSubDirs, FSInvalidation::subtree("/a/b")},
        {"/a/b", Flags::mount, FSInvalidation::subtree("/a/b")},
        {"/a/b", Flags::unmount, FSInvalidation::subtree("/a/b")},
        {"/a/b", Flags::historyDone | Flags::mustScanSubDirs, std::nullopt},
        {"/a/b", Flags::historyDone | Flags::kernelDropped, std::nullopt},
        {"/a/b", Flags::eventIdsWrapped | Flags::rootChanged,
         FSInvalidation::fullRescan("FSEvents event ids wrapped")},
        {"/a/b/", Flags::rootChanged | Flags::kernelDropped,
         FSInvalidation::fullRescan(moved + "/a/b")},
        {"/", Flags::userDropped,
         FSInvalidation::fullRescan("Events were dropped by the event daemon")},
        {"", Flags::userDropped,
         FSInvalidation::fullRescan("Events were dropped by the event daemon")},
        {"/", Flags::kernelDropped,
         FSInvalidation::fullRescan("Events were dropped by the kernel")},
        {"/", Flags::userDropped | Flags::kernelDropped,
         FSInvalidation::fullRescan("Events were dropped by the kernel")},
        {"/a", Flags::userDropped, FSInvalidation::subtree("/a")},
        {"/a/", Flags::kernelDropped | Flags::mount, FSInvalidation::subtree("/a")},
    };
    for (const auto& c : cases) {
        // One event per call, so duplicate removal cannot hide a wrong result.
        const std::vector<std::string> paths{c.path};
        const std::vector<std::uint32_t> flags{c.flags};
        const auto result = FSEventInterpreter::interpret(paths, flags);
        if (c.expected) {
            EXPECT_EQ(result, std::vector<FSInvalidation>{*c.expected}) << c.path << " " << c.flags;
        } else {
            EXPECT_TRUE(result.empty()) << c.path << " " << c.flags;
        }
    }
}

TEST(FSEventInterpreter, KeepsFirstOccurrencesAndStopsAtTheShorterList) {
    const std::vector<std::string> paths{"/a", "/a/", "/b", "/a", "/b", "/c"};
    // Five flags for six paths, so "/c" must yield nothing. "/a" and "/a/" collapse into one
    // directory entry, while the fourth event survives because a subtree of "/a" is a different
    // value. The mount on "/b" repeats the third event's subtree and is dropped.
    const std::vector<std::uint32_t> flags{0, 0, Flags::mustScanSubDirs, Flags::mustScanSubDirs,
                                           Flags::mount};
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(
        FSEventInterpreter::interpret(paths, flags),
        (std::vector<FSInvalidation>{FSInvalidation::directory("/a"), FSInvalidation::subtree("/b"),
                                     FSInvalidation::subtree("/a")}));
    EXPECT_TRUE(FSEventInterpreter::interpret({}, flags).empty());
}

TEST(FSInvalidation, EqualAndHashedByCaseAndText) {
    // Four values go in, but the repeated directory("/a") leaves three.
    const std::unordered_set<FSInvalidation> set{
        FSInvalidation::directory("/a"), FSInvalidation::subtree("/a"),
        FSInvalidation::fullRescan("/a"), FSInvalidation::directory("/a")};
    EXPECT_EQ(set.size(), 3u);
    EXPECT_NE(FSInvalidation::directory("/a"), FSInvalidation::subtree("/a"));
    EXPECT_EQ(FSInvalidation::fullRescan("r").caseName(), "fullRescan");
    EXPECT_EQ(FSInvalidation::fullRescan("r").text(), "r");
}

} // namespace
} // namespace orvane
