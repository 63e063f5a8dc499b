/*
 * Checks which job the activity strip shows, what it says and where it is placed. The states of
 * the archive and compression jobs, an optional action text and the number of waiting actions go
 * into activityStrip, which returns one strip or none. An archive comes before a compression, and
 * a compression before an action. The two builders make running jobs, while default states stand
 * for idle ones, so each card can be tested by itself.
 */
#include "OrvaneApp/Views/Shell/ActivityStripText.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

using Phase = ZrkArchive::Phase;

// The index counts from 0, and done and total are amounts in bytes.
ArchiveState archiving(int index, int count, std::optional<Phase> phase, std::int64_t done,
                       std::int64_t total) {
    ArchiveState made;
    made.working = true;
    made.current = "Photos 2019";
    made.index = index;
    made.count = count;
    made.phase = phase;
    made.done = done;
    made.total = total;
    return made;
}

// Two counters run side by side: done and total count the items of the job, filesDone and
// filesTotal the files within the current item.
CompressState compressing(int done, int total, int filesDone, int filesTotal,
                          std::int64_t saved = 0, bool undoing = false) {
    CompressState made;
    made.working = true;
    made.current = "Xcode.app";
    made.done = done;
    made.total = total;
    made.filesDone = filesDone;
    made.filesTotal = filesTotal;
    made.savedSoFar = saved;
    made.undoing = undoing;
    return made;
}

TEST(ActivityStrip, TheArchiveCard) {
    // Index 1 of 5 reads as 2 of 5, and a single item shows no position. Without a total, writing
    // has no detail and checking keeps just its word. Listing and removing show no amounts even
    // when there are some, and extracting or an absent phase leaves the title alone.
    const struct {
        ArchiveState archive;
        std::string title;
        std::optional<std::string> detail;
        // Present when writing or checking has a total: 250 MB of 1 GB gives 0.25. A negative done
        // counts as 0, in the fraction as in the text.
        std::optional<double> fraction;
    } cases[] = {
        {archiving(0, 1, Phase::scanning, 0, 0), "Archiving “Photos 2019”", "listing",
         std::nullopt},
        {archiving(1, 5, Phase::writing, 250'000'000, 1'000'000'000),
         "Archiving “Photos 2019”, 2 of 5", "packing 250 MB of 1.00 GB", 0.25},
        {archiving(0, 1, Phase::writing, 10, 0), "Archiving “Photos 2019”", std::nullopt,
         std::nullopt},
        {archiving(0, 1, Phase::checking, 0, 0), "Archiving “Photos 2019”", "checking",
         std::nullopt},
        {archiving(0, 1, Phase::checking, -4, 2'000), "Archiving “Photos 2019”",
         "checking 0 B of 2.00 KB", 0.0},
        {archiving(0, 1, Phase::removing, 5, 5), "Archiving “Photos 2019”", "removing the original",
         std::nullopt},
        {archiving(0, 1, Phase::extracting, 5, 5), "Archiving “Photos 2019”", std::nullopt,
         std::nullopt},
        {archiving(0, 1, std::nullopt, 5, 5), "Archiving “Photos 2019”", std::nullopt,
         std::nullopt},
    };
    for (const auto& c : cases) {
        const auto strip = activityStrip(c.archive, CompressState(), std::nullopt, 0);
        ASSERT_TRUE(strip) << c.title;
        EXPECT_EQ(strip->job, StripJob::archive);
        EXPECT_EQ(strip->title, c.title);
        EXPECT_EQ(strip->detail, c.detail) << c.title;
        EXPECT_EQ(strip->fraction, c.fraction) << c.title;
    }
}

TEST(ActivityStrip, TheCompressionCard) {
    // Finished items plus one give the position, capped at the total. File counts appear when
    // there is more than one file, and freed space when it is above zero; undoing leaves the freed
    // space out.
    const struct {
        CompressState compress;
        std::string title;
        std::optional<std::string> detail;
        // With several items the fraction counts items, so 1 of 4 gives 0.25 although 1,200 of
        // 24,000 files would be far less. A single item falls back on its files, 3 of 4 giving
        // 0.75, and with one file there is nothing to measure.
        std::optional<double> fraction;
    } cases[] = {
        {compressing(0, 1, 1, 1), "Compressing “Xcode.app”", std::nullopt, std::nullopt},
        {compressing(1, 4, 1'200, 24'000, 3'000'000), "Compressing “Xcode.app”, 2 of 4",
         "file 1,200 of 24,000 · 3.00 MB freed so far", 0.25},
        // The last item never reads beyond the job's length.
        {compressing(4, 4, 0, 0), "Compressing “Xcode.app”, 4 of 4", std::nullopt, 1.0},
        {compressing(0, 1, 3, 4, 0), "Compressing “Xcode.app”", "file 3 of 4", 0.75},
        {compressing(0, 1, 1, 1, 900), "Compressing “Xcode.app”", "900 B freed so far",
         std::nullopt},
        {compressing(0, 2, 1, 1, 900, true), "Uncompressing “Xcode.app”, 1 of 2", std::nullopt,
         0.0},
    };
    for (const auto& c : cases) {
        const auto strip = activityStrip(ArchiveState(), c.compress, std::nullopt, 0);
        ASSERT_TRUE(strip) << c.title;
        EXPECT_EQ(strip->job, StripJob::compression);
        EXPECT_EQ(strip->title, c.title);
        EXPECT_EQ(strip->detail, c.detail) << c.title;
        EXPECT_EQ(strip->fraction, c.fraction) << c.title;
    }
}

TEST(ActivityStrip, AnArchiveHidesACompressionWhichHidesAnAction) {
    const std::optional<std::string> removing = "Moving 3 items to the Quarantine…";
    const auto archive = archiving(0, 1, Phase::scanning, 0, 0);
    const auto compress = compressing(0, 1, 1, 1);
    // Both jobs and the action are offered at once here; the next line takes the archive away to
    // uncover the compression.
    EXPECT_EQ(activityStrip(archive, compress, removing, 2)->job, StripJob::archive);
    EXPECT_EQ(activityStrip(ArchiveState(), compress, removing, 2)->job, StripJob::compression);

    // A job that names no item yet tells nothing; the action shows instead.
    ArchiveState unnamed = archive;
    unnamed.current.reset();
    const auto action = activityStrip(unnamed, CompressState(), removing, 2);
    ASSERT_TRUE(action);
    EXPECT_EQ(action->job, StripJob::activity);
    EXPECT_EQ(action->title, *removing);
    EXPECT_EQ(action->detail, "2 more waiting");
    EXPECT_EQ(action->fraction, std::nullopt);
    // With nobody waiting the detail is absent, not a text about 0 more.
    EXPECT_EQ(activityStrip(ArchiveState(), CompressState(), removing, 0)->detail, std::nullopt);

    // Nothing runs: no strip, even with stale names left behind.
    ArchiveState finished = archive;
    // The name and phase stay set, so the working flag must decide. The 4 waiting actions passed
    // below do not bring up a strip without an action text either.
    finished.working = false;
    EXPECT_EQ(activityStrip(finished, CompressState(), std::nullopt, 4), std::nullopt);
}

TEST(ActivityStrip, JoinedSkipsAbsentParts) {
    EXPECT_EQ(joined({}), std::nullopt);
    EXPECT_EQ(joined({std::nullopt, std::nullopt}), std::nullopt);
    EXPECT_EQ(joined({std::nullopt, "b"}), "b");
    EXPECT_EQ(joined({"a", std::nullopt, "c"}), "a · c");
}

TEST(ActivityStrip, ItFloatsCentredAboveTheBottomEdge) {
    // The width is the smallest of the preferred one, 520 and the area less 14 on each side: 400
    // gives 372. The strip is centred and ends 14 above the bottom, so for 1000 by 700 a size of
    // 300 by 40 lands at x 350, y 646. In an area 10 wide the width stops at 0 instead of going
    // negative, while y may leave the area: 30 - 40 - 14 is -24.
    const struct {
        QSize area;
        QSize preferred;
        QRect placed;
    } cases[] = {
        {{1000, 700}, {300, 40}, {350, 646, 300, 40}},
        // Never wider than 520, nor than the area less its margins.
        {{1000, 700}, {900, 40}, {240, 646, 520, 40}},
        {{400, 300}, {520, 52}, {14, 234, 372, 52}},
        {{10, 30}, {200, 40}, {5, -24, 0, 40}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(stripPlacement(c.area, c.preferred), c.placed) << c.area.width();
    }
}

} // namespace
} // namespace orvane
