/*
 * Checks the watcher's decisions and bookkeeping with a scripted event source and a clock the
 * tests move by hand. A test may seed the saved meta values, then starts the watcher, sends
 * batches of path, flags and id, and flushes before it reads the index. The rule behind many of
 * the cases is that the saved position may move on only when the marks and gaps before it are
 * written. Tables are renamed away to make those writes fail.
 */
#include "OrvaneStorage/Watcher/FSEventInterpreter.hpp"
#include "WatcherTestSupport.hpp"

#include <atomic>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <limits>

namespace orvane {
namespace {

using platform::FileEvent;
using testing::WatcherHarness;
using StartInfo = FileEventWatcher::StartInfo;
namespace Flags = FSEventInterpreter;

const std::string uuidA = "AAAAAAAA-0000-4000-8000-000000000000";
const std::string uuidB = "BBBBBBBB-0000-4000-8000-000000000000";
// Deliberately out of order: the source gets the roots as given, while the saved signature is
// sorted and joined by newlines, so the order of the roots alone never looks like a change.
const std::vector<std::string> roots{"/w/b", "/w/a"};
const std::string signature = "/w/a\n/w/b";
const std::vector<DirtyMark> rootsMarked{{"/w/a", true}, {"/w/b", true}};

class FileEventWatcherTest : public ::testing::Test, protected WatcherHarness {
protected:
    std::optional<std::string> meta(const std::string& key) const { return index->meta(key); }
    std::vector<WatchGap> gaps() const { return index->watchGaps(100); }
    // Gives -1 when nothing is saved, so a comparison with the clock fails instead of throwing.
    Date lastSeen() const { return Date(std::stod(meta("fsevents.last_seen").value_or("-1"))); }

    // Being a member of the derived class, it is built after the harness it comes from and
    // destroyed before it.
    std::unique_ptr<FileEventWatcher> watcher = makeWatcher();
};

// A missing or unreadable last seen time makes the start fresh, even on another volume, because a
// gap would have no beginning. Otherwise a replay needs a readable id, the same roots and the same
// known volume. Failing that, a gap is recorded: its reason is the reset history when the stored
// and current volume ids differ, and the changed folders in the remaining cases. Two unknown
// volumes count as equal, so they give the second reason.
TEST(FileEventWatcherStart, DecidesBetweenReplayFreshStartAndGap) {
    const std::string suffix = "; folders are marked for a full rescan";
    const StartInfo fresh{false, false, "Watching from now"};
    const StartInfo replay{true, false, "Replaying events since the previous run"};
    const StartInfo changed{false, true, "The watched folders changed" + suffix};
    const StartInfo reset{false, true, "The volume's event history was reset" + suffix};
    constexpr auto fromNow = platform::FileEventSource::sinceNow;
    const std::optional<std::string> none, seen = "1699999000.5";
    const struct {
        const char* name;
        std::optional<std::string> storedUUID, storedID, storedRoots, lastSeen, currentUUID;
        StartInfo expected;
        std::uint64_t since;
    } cases[] = {
        {"first start", none, none, none, none, uuidA, fresh, fromNow},
        {"same volume, roots in another order", uuidA, "42", signature, seen, uuidA, replay, 42},
        {"other roots", uuidA, "42", "/w/a", seen, uuidA, changed, fromNow},
        {"other volume", uuidB, "42", signature, seen, uuidA, reset, fromNow},
        {"volume unknown now", uuidA, "42", signature, seen, none, reset, fromNow},
        {"volume unknown before", none, "42", signature, seen, uuidA, reset, fromNow},
        {"volume unknown on both sides", none, "42", signature, seen, none, changed, fromNow},
        {"id without last seen", uuidA, "42", "/w/a", none, uuidA, fresh, fromNow},
        {"last seen without id", uuidA, none, signature, seen, uuidA, changed, fromNow},
        {"unreadable id", uuidA, "42x", signature, seen, uuidA, changed, fromNow},
        {"unreadable last seen", uuidB, "42", signature, "soon", uuidA, fresh, fromNow},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A harness for each case, so that what one start saves cannot decide the next.
        WatcherHarness h;
        h.index->setMeta(
            std::vector<StorageIndex::MetaEntry>{{"fsevents.volume_uuid", c.storedUUID},
                                                 {"fsevents.last_event_id", c.storedID},
                                                 {"fsevents.roots", c.storedRoots},
                                                 {"fsevents.last_seen", c.lastSeen}});
        h.script->history = c.currentUUID;
        auto watcher = h.makeWatcher();

        EXPECT_EQ(watcher->start(roots, 5, {}), c.expected);
        EXPECT_TRUE(watcher->isRunning());
        EXPECT_EQ(h.script->since, c.since);
        EXPECT_EQ(h.script->paths, roots);
        EXPECT_EQ(h.script->latency, 5);
        // The start itself saves the current volume and roots, whichever way it decided, so the
        // next run is compared with this one.
        EXPECT_EQ(h.index->meta("fsevents.volume_uuid"), c.currentUUID);
        EXPECT_EQ(h.index->meta("fsevents.roots"), signature);
        if (c.expected.gapRecorded) {
            // The gap stores the note only up to the semicolon, here "The watched folders changed"
            // or "The volume's event history was reset".
            const std::string reason = c.expected.note.substr(0, c.expected.note.find(';'));
            EXPECT_EQ(h.index->watchGaps(10),
                      (std::vector<WatchGap>{{Date(1699999000.5), Date(h.now.load()), reason}}));
            EXPECT_EQ(h.index->dirtyPaths(), rootsMarked);
        } else {
            EXPECT_TRUE(h.index->watchGaps(10).empty());
            EXPECT_TRUE(h.index->dirtyPaths().empty());
        }
    }
}

TEST(FileEventWatcherStart, AStreamThatCannotRunKeepsTheDecisionsWrites) {
    const struct {
        bool failCreate;
        bool failStart;
        std::string note;
    } cases[] = {
        {true, false, "FSEvents stream could not be created"},
        {false, true, "FSEvents stream could not be started"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        WatcherHarness h;
        // A last seen time with other roots makes the start decide on a gap before the stream is
        // tried. The returned info then tells only of the stream's failure, but the gap, the marks
        // and the new signature stay in the index.
        h.index->setMeta("fsevents.last_seen", "1699999000");
        h.index->setMeta("fsevents.roots", "/w/a");
        h.script->failCreate = c.failCreate;
        h.script->failStart = c.failStart;
        auto watcher = h.makeWatcher();

        EXPECT_EQ(watcher->start(roots, 5), (StartInfo{false, false, c.note}));
        EXPECT_FALSE(watcher->isRunning());
        EXPECT_EQ(h.index->watchGaps(10).size(), 1u);
        EXPECT_EQ(h.index->dirtyPaths(), rootsMarked);
        EXPECT_EQ(h.index->meta("fsevents.roots"), signature);
        watcher->stop(); // harmless without a stream
        watcher->flush();
    }
}

TEST_F(FileEventWatcherTest, EmptyRootsSaveOnlyTheRunningStreamsPosition) {
    watcher->start(roots, 5);
    script->send({{"/w/a", 0, 0}});
    // Two seconds after the first save the next one is not due, so id 2 is handled but the saved
    // id remains 1 until the stream is stopped below.
    advance(2);
    script->send({{"/w/b", 0, 0}});
    watcher->flush();
    EXPECT_EQ(meta("fsevents.last_event_id"), "1");

    EXPECT_EQ(watcher->start({}, 5), (StartInfo{false, false, "No roots to watch"}));
    EXPECT_FALSE(watcher->isRunning());
    EXPECT_EQ(script->stops, 1);
    EXPECT_EQ(script->starts, 1);
    EXPECT_EQ(meta("fsevents.last_event_id"), "2");
    // The signature is not replaced by an empty one, so a later start on the same roots still
    // matches it.
    EXPECT_EQ(meta("fsevents.roots"), signature);
    EXPECT_TRUE(gaps().empty());
}

TEST_F(FileEventWatcherTest, SavesThePositionAtMostOncePerTenSeconds) {
    watcher->start(roots, 5);
    const double started = now.load();
    script->send({{"/w/a", 0, 0}});
    watcher->flush();
    EXPECT_EQ(meta("fsevents.last_event_id"), "1");
    EXPECT_EQ(lastSeen(), Date(started)); // the text reads back to the same double

    // Counted from the last save: 5 and 10 seconds are too early, 10.5 saves and restarts the
    // count, 9.5 is too early, 10.25 saves. Exactly ten seconds is not enough.
    const struct {
        double advance;
        bool saved;
    } steps[] = {{5, false}, {5, false}, {0.5, true}, {9.5, false}, {0.75, true}};
    for (const auto& step : steps) {
        advance(step.advance);
        const std::string before = meta("fsevents.last_event_id").value_or("");
        script->send({{"/w/a", 0, 0}});
        watcher->flush();
        const std::string expected = step.saved ? std::to_string(script->latestID) : before;
        EXPECT_EQ(meta("fsevents.last_event_id"), expected) << step.advance;
    }

    // Ids 0 (an empty batch) and "since now" save only the time.
    const std::string savedID = meta("fsevents.last_event_id").value_or("");
    // Eleven seconds make a save due, so an unchanged id is owed to the id itself and not to the
    // interval.
    advance(11);
    script->send({});
    watcher->flush();
    EXPECT_EQ(lastSeen(), Date(now.load()));
    advance(11);
    script->nextID = std::numeric_limits<std::uint64_t>::max();
    script->send({{"/w/a", 0, 0}});
    watcher->flush();
    EXPECT_EQ(lastSeen(), Date(now.load()));
    EXPECT_EQ(meta("fsevents.last_event_id"), savedID);
}

TEST_F(FileEventWatcherTest, StopSavesThePositionWhateverItsAge) {
    watcher->start(roots, 5);
    script->send({{"/w/a", 0, 0}});
    advance(1);
    // Neither flushed nor due for saving after one second: stop() has to handle the queued batch
    // and then save its id.
    script->send({{"/w/b", 0, 0}});
    watcher->stop();
    EXPECT_FALSE(watcher->isRunning());
    EXPECT_EQ(meta("fsevents.last_event_id"), "2");
    EXPECT_EQ(lastSeen(), Date(now.load()));
    EXPECT_EQ(script->stops, 1);
    watcher->stop();
    EXPECT_EQ(script->stops, 1);
    EXPECT_EQ(index->dirtyPaths(), (std::vector<DirtyMark>{{"/w/a", false}, {"/w/b", false}}));
}

TEST_F(FileEventWatcherTest, LostEventsRecordOneGapEachAndMarkEveryRoot) {
    watcher->start(roots, 5);
    const double first = now.load();
    script->send({{"/", Flags::kernelDropped, 0}});
    watcher->flush();
    // No position was ever saved: the gap starts and ends now.
    EXPECT_EQ(gaps(), (std::vector<WatchGap>{
                          {Date(first), Date(first), "Events were dropped by the kernel"}}));
    EXPECT_EQ(index->dirtyPaths(), rootsMarked);

    advance(30);
    // Both new gaps begin at the time saved with the first batch, 30 seconds earlier, as no save
    // falls between them. They are listed newest first, so the later event of the batch is
    // recorded[0]. "/w/a/" loses its slash in the reason, and "/w/b/c" keeps a mark of its own
    // although its root is already marked deep.
    script->send(
        {{"/", Flags::userDropped, 0}, {"/w/a/", Flags::rootChanged, 0}, {"/w/b/c", 0, 0}});
    watcher->flush();
    const auto recorded = gaps();
    ASSERT_EQ(recorded.size(), 3u);
    EXPECT_EQ(recorded[0], (WatchGap{Date(first), Date(now.load()),
                                     "A watched folder was moved, renamed or deleted: /w/a"}));
    EXPECT_EQ(recorded[1],
              (WatchGap{Date(first), Date(now.load()), "Events were dropped by the event daemon"}));
    EXPECT_EQ(index->dirtyPaths(),
              (std::vector<DirtyMark>{{"/w/a", true}, {"/w/b", true}, {"/w/b/c", false}}));
}

TEST_F(FileEventWatcherTest, TellsTheHandlerOfEachNonEmptyBatch) {
    std::vector<std::vector<FSInvalidation>> seen;
    watcher->start(roots, 5, [&](const auto& batch) { seen.push_back(batch); });
    // The two spellings of "/w/a" merge into one invalidation. The batch after this one holds only
    // the end-of-history flag, which invalidates nothing, so the handler is not called for it.
    script->send({{"/w/a", 0, 0}, {"/w/a/", 0, 0}, {"/w/b", Flags::mustScanSubDirs, 0}});
    script->send({{"/w/a", Flags::historyDone, 0}});
    watcher->flush();
    EXPECT_EQ(seen, (std::vector<std::vector<FSInvalidation>>{
                        {FSInvalidation::directory("/w/a"), FSInvalidation::subtree("/w/b")}}));

    // A restart drops the previous handler.
    watcher->start(roots, 5);
    script->send({{"/w/a", 0, 0}});
    watcher->flush();
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(FileEventWatcherTest, UnwrittenMarksAreRetriedAndHoldThePosition) {
    watcher->start(roots, 5);
    script->send({{"/w/a", 0, 0}});
    watcher->flush();
    const auto savedSeen = meta("fsevents.last_seen");
    ASSERT_EQ(meta("fsevents.last_event_id"), "1");

    // Writing marks now fails while the meta table still works. A save is due after 11 seconds,
    // and stop() would save anyway, so only the unwritten mark can hold the position at id 1.
    db().execute("ALTER TABLE dirty RENAME TO dirty_away");
    advance(11);
    script->send({{"/w/b", 0, 0}});
    watcher->stop();
    EXPECT_EQ(meta("fsevents.last_event_id"), "1");
    EXPECT_EQ(meta("fsevents.last_seen"), savedSeen);

    db().execute("ALTER TABLE dirty_away RENAME TO dirty");
    // The position was held before the hole, so a restart on the same history replays it.
    EXPECT_TRUE(watcher->start(roots, 5).replayingHistory);
    EXPECT_EQ(script->since, 1u);
    // "/w/b" is not sent again, so its mark below comes from what the watcher kept across the
    // stop. Once it is written, the position moves on.
    script->send({{"/w/c", 0, 0}});
    watcher->flush();
    EXPECT_EQ(index->dirtyPaths(),
              (std::vector<DirtyMark>{{"/w/a", false}, {"/w/b", false}, {"/w/c", false}}));
    EXPECT_EQ(meta("fsevents.last_event_id"), std::to_string(script->latestID));
}

TEST_F(FileEventWatcherTest, AnUnwrittenGapIsRecordedFromTheLastSavedPosition) {
    watcher->start(roots, 5);
    script->send({{"/w/a", 0, 0}});
    watcher->flush();
    const Date saved = lastSeen();

    db().execute("ALTER TABLE watch_gaps RENAME TO gaps_away");
    advance(20);
    script->send({{"/", Flags::kernelDropped, 0}});
    watcher->flush();
    // The marks are written even though the gap is not, but the saved time must stay: it is where
    // the gap will begin.
    EXPECT_EQ(lastSeen(), saved);
    EXPECT_EQ(index->dirtyPaths(), (std::vector<DirtyMark>{{"/w/a", true}, {"/w/b", true}}));

    db().execute("ALTER TABLE gaps_away RENAME TO watch_gaps");
    advance(5);
    // Any later batch brings the retry. The gap then ends at the time it is written, 25 seconds
    // after the saved position, not at the drop 5 seconds before.
    script->send({{"/w/a/x", 0, 0}});
    watcher->flush();
    EXPECT_EQ(gaps(), (std::vector<WatchGap>{
                          {saved, Date(now.load()), "Events were dropped by the kernel"}}));
    EXPECT_EQ(lastSeen(), Date(now.load()));
}

TEST_F(FileEventWatcherTest, AStartGapThatCannotBeWrittenHoldsTheOldSignature) {
    index->setMeta(std::vector<StorageIndex::MetaEntry>{{"fsevents.volume_uuid", uuidB},
                                                        {"fsevents.last_event_id", "42"},
                                                        {"fsevents.roots", signature},
                                                        {"fsevents.last_seen", "1699999000"}});
    script->history = uuidA;
    db().execute("ALTER TABLE watch_gaps RENAME TO gaps_away");
    const std::string reason = "The volume's event history was reset";
    EXPECT_EQ(watcher->start(roots, 5),
              (StartInfo{false, true, reason + "; folders are marked for a full rescan"}));
    // The old volume id stays while the gap is unwritten. Were the new one saved, a restart would
    // find matching volumes and the gap would be lost.
    EXPECT_EQ(meta("fsevents.volume_uuid"), uuidB);
    EXPECT_EQ(index->dirtyPaths(), rootsMarked);

    // The first batch of a run is normally saved at once, so it is the pending gap that holds the
    // time and id here, not the ten-second interval.
    advance(3);
    script->send({{"/w/a", 0, 0}});
    watcher->flush();
    EXPECT_EQ(meta("fsevents.last_seen"), "1699999000");
    EXPECT_EQ(meta("fsevents.last_event_id"), "42");

    db().execute("ALTER TABLE gaps_away RENAME TO watch_gaps");
    script->send({{"/w/b", 0, 0}});
    watcher->flush();
    EXPECT_EQ(gaps(), (std::vector<WatchGap>{{Date(1699999000), Date(now.load()), reason}}));
    EXPECT_EQ(meta("fsevents.volume_uuid"), uuidA);
    EXPECT_EQ(meta("fsevents.last_event_id"), "2");
}

TEST_F(FileEventWatcherTest, DestructionHandlesEveryQueuedBatchFirst) {
    auto handled = std::make_shared<std::atomic<int>>(0);
    watcher->start(roots, 5, [handled](const auto&) { ++*handled; });
    // Each batch has its own path, so none can merge: 200 calls, 200 marks and a last id of 200
    // show that none was dropped. The counter is shared with the handler and can still be read
    // once the watcher is gone.
    constexpr int batches = 200;
    for (int i = 0; i < batches; ++i) {
        script->send({{fmt::format("/w/a/{}", i), 0, 0}});
    }
    watcher.reset();
    EXPECT_EQ(handled->load(), batches);
    EXPECT_EQ(index->dirtyPaths().size(), static_cast<std::size_t>(batches));
    EXPECT_EQ(meta("fsevents.last_event_id"), std::to_string(batches));
    script->send({{"/w/b", 0, 0}}); // the source was stopped: nobody is called
    EXPECT_EQ(handled->load(), batches);
}

} // namespace
} // namespace orvane
