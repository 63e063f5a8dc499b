/*
 * Pins the exact wording of the sentences shown for removals, restores, purges, app quits and tool
 * runs. Each function turns counts, names and optional measurements into one text, and the tests
 * compare it whole, so a changed word, plural or full stop fails here. Byte amounts in the
 * expected texts come from Format::bytes, which keeps these tests about the sentences and not
 * about number formatting.
 */
#include "OrvaneApp/Model/Cleanup/RemovalText.hpp"
#include "OrvaneCore/Text/Format.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

// Takes the measured gain first and the expected one second. Both have the same type, so swapped
// arguments would compile and only show in the sentence.
RecoveredSpace gained(std::int64_t measured, std::int64_t expected,
                      std::optional<std::string> caveat = std::nullopt) {
    RecoveredSpace space;
    space.measuredGain = measured;
    space.expected = expected;
    space.caveat = std::move(caveat);
    return space;
}

TEST(RemovalText, PathRemovalCountsWordsAndBytes) {
    const std::string kb = Format::bytes(std::int64_t{4096});
    struct Case {
        std::int64_t count;
        std::optional<std::int64_t> bytes;
        std::string sentence;
    };
    // The count picks the words and the bytes pick the bracket: 1 gives "item" and "it", 2 gives
    // "items" and "them", and no bytes leaves the bracket out. A negative amount such as -5 is
    // shown as zero bytes.
    const Case cases[] = {
        {1, 4096,
         "Old logs: 1 item moved to quarantine (" + kb +
             " from your account). You can put it back from Quarantine."},
        {2, 4096,
         "Old logs: 2 items moved to quarantine (" + kb +
             " from your account). You can put them back from Quarantine."},
        // Nothing moved: nothing to put back either.
        {0, std::nullopt, "Old logs: nothing was moved to quarantine."},
        // Only the administrator route moved: no byte part either.
        {1, std::nullopt,
         "Old logs: 1 item moved to quarantine. You can put it back from "
         "Quarantine."},
        {1, -5,
         "Old logs: 1 item moved to quarantine (" + Format::bytes(std::int64_t{0}) +
             " from your account). You can put it back from Quarantine."},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(RemovalText::pathsMoved("Old logs", row.count, row.bytes), row.sentence);
    }
}

TEST(RemovalText, ABatchOfWhichNothingMovedSaysSoWithoutTheFreedSpaceSentence) {
    EXPECT_EQ(RemovalText::proposalsNotMoved(1), "The item was not moved to quarantine.");
    EXPECT_EQ(RemovalText::proposalsNotMoved(3), "None of the 3 items was moved to quarantine.");
}

TEST(RemovalText, RestoreAndPurgeResults) {
    // The arguments are restored, asked for and occupied. "item" follows the second number and
    // "location" the third, so (2, 3, 0) reads "2 of 3 items" and has no sentence about occupied
    // places.
    EXPECT_EQ(RemovalText::restored(1, 1, 1),
              "Restored 1 of 1 item. 1 original location was occupied, so the restored copy "
              "was placed beside it.");
    EXPECT_EQ(RemovalText::restored(2, 3, 0), "Restored 2 of 3 items.");
    EXPECT_EQ(RemovalText::restored(2, 2, 2),
              "Restored 2 of 2 items. 2 original locations were occupied, so the restored copy "
              "was placed beside it.");

    // Without a measurement the sentence about free space is left out altogether; a count of 0
    // takes the plural.
    EXPECT_EQ(RemovalText::purged(1, std::nullopt), "Permanently removed 1 quarantined item.");
    EXPECT_EQ(RemovalText::purged(0, std::nullopt), "Permanently removed 0 quarantined items.");
    const std::string zero = Format::bytes(std::int64_t{0});
    // Free space may shrink while files are deleted, so a measured -300 is told as zero. The
    // expected amount stays in brackets, and the caveat closes the text.
    EXPECT_EQ(RemovalText::purged(2, gained(-300, 2'000'000, "Snapshots may hold the space.")),
              "Permanently removed 2 quarantined items. Free space changed by " + zero +
                  " (expected about " + Format::bytes(std::int64_t{2'000'000}) +
                  "). Snapshots may hold the space.");
}

TEST(RemovalText, ActivityLines) {
    EXPECT_EQ(RemovalText::movingPaths("Foo"), "Moving \u201cFoo\u201d to the quarantine");
    // A title is only quoted when there is a single item; from two on the count takes its place,
    // even if a title is passed.
    EXPECT_EQ(RemovalText::movingProposals(1, "Caches"),
              "Moving \u201cCaches\u201d to the quarantine");
    EXPECT_EQ(RemovalText::movingProposals(2, "Caches"), "Moving 2 items to the quarantine");
    EXPECT_EQ(RemovalText::puttingBack(1, "a.txt"), "Putting \u201ca.txt\u201d back");
    EXPECT_EQ(RemovalText::puttingBack(1, std::nullopt), "Putting it back");
    EXPECT_EQ(RemovalText::puttingBack(3, "a.txt"), "Putting 3 items back");
    EXPECT_EQ(RemovalText::deletingPermanently(1), "Deleting 1 item permanently");
    EXPECT_EQ(RemovalText::deletingPermanently(4), "Deleting 4 items permanently");
}

TEST(RemovalText, QuittingAndToolRuns) {
    // The second argument tells a forced quit from a polite one, and it changes both the activity
    // line and the advice given on failure.
    EXPECT_EQ(RemovalText::quittingBeforeRemoval("Editor", false),
              "Asking Editor to quit before it is removed");
    EXPECT_EQ(RemovalText::quittingBeforeRemoval("Editor", true),
              "Forcing Editor to quit before it is removed");
    EXPECT_EQ(RemovalText::didNotQuit("Editor", false),
              "Editor did not quit, so nothing was removed. Some apps keep running in the "
              "background (in the panel or tray) or wait for an answer in their own window.");
    EXPECT_EQ(RemovalText::didNotQuit("Editor", true),
              "Editor could not be forced to quit, so it was not removed. Quit it from the "
              "system monitor, then delete it again.");

    // Status 0 reads "finished"; any other status is printed as it is, sign included.
    EXPECT_EQ(RemovalText::toolRun("Homebrew", 0, std::nullopt), "Homebrew: finished.");
    // An expected gain of 0 means there was no estimate to tell, so the "expected about" bracket
    // is missing here, unlike in the purge sentence.
    EXPECT_EQ(RemovalText::toolRun("Homebrew", 1, gained(2'000'000, 0)),
              "Homebrew: exited with status 1. Free space changed by " +
                  Format::bytes(std::int64_t{2'000'000}) + ".");
    EXPECT_EQ(RemovalText::toolRun("Homebrew", -9, gained(-10, 0)),
              "Homebrew: exited with status -9. Free space changed by " +
                  Format::bytes(std::int64_t{0}) + ".");
}

TEST(RemovalText, Refusals) {
    EXPECT_EQ(RemovalText::hasToWait("Restoring"),
              "Restoring has to wait: the previous cleanup action is still finishing. Try again "
              "in a moment.");
    // The five minutes are spelled out, so a change to the limit told to the user has to be made
    // here as well.
    EXPECT_EQ(RemovalText::confirmationExpired("Old logs"),
              "Old logs was not moved: it waited longer than 5 minutes, so its confirmation "
              "expired. Confirm it again to move it.");
}

} // namespace
} // namespace orvane
