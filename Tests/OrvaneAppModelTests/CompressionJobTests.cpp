/*
 * Exercises in-place compression at three levels: the sentences built from a job's totals, the
 * decision whether a path is offered at all, and whole jobs on a mounted btrfs volume. A job is
 * requested through jobs(), stays working until finish(), and shows its progress and result in
 * compression(). Three records outlive a job and are checked beside that state: the compression
 * log, which an undo shortens, the list of declined files, which silences later offers, and the
 * audit entries. The decision tests run on whatever volume holds the test folder; the job tests
 * need btrfs and are skipped without it.
 */
#include "ArchiveModelSupport.hpp"
#include "OrvaneApp/Model/Jobs/CompressionAdvice.hpp"
#include "OrvaneApp/Model/Jobs/CompressionJobText.hpp"
#include "OrvaneApp/Model/Shell/OutcomeLog.hpp"
#include "OrvaneStorage/Compression/CompressionDeclines.hpp"
#include "OrvaneStorage/Compression/CompressionLog.hpp"
#include "OrvaneStorage/Compression/InPlaceCompression.hpp"
#include "Support/TestVolume.hpp"

#include <random>

namespace orvane::testing {
namespace {

using CompressionJobText::Totals;

// The five numbers of Totals are, in order, files compressed, files left as they are, files that
// failed, files left because they do not shrink, and bytes freed, as the expected sentences show.
// The fourth is contained in the second and not added to it: {0, 3, 0, 2, 0} speaks of 3 files,
// not 5.
TEST(CompressionJobText, FinalMessagesPickTheFirstCaseThatApplies) {
    struct Case {
        Totals totals;
        std::string message;
    };
    // One compressed file is enough for the success sentence: {2, 0, 1, 0, -5} does not mention
    // the failure, and its negative gain is shown as 0 B. With nothing compressed, the sentence
    // about shrinking needs the second and fourth numbers to be equal and above zero: 3 and 3 give
    // it, while 3 and 2, or 0 and 0, end in the general sentence.
    const Case cases[] = {
        {{1, 3, 0, 0, 2000},
         "Compressed 1 file in place and freed 2.00 KB. They stay where they "
         "were and open as before. 3 were left as they are (open, written to "
         "all the time, already packed or not shrinking)."},
        {{2, 0, 1, 0, -5},
         "Compressed 2 files in place and freed 0 B. They stay where they were "
         "and open as before."},
        {{0, 0, 2, 0, 0}, "Nothing was compressed: 2 files could not be (details below)."},
        {{0, 1, 0, 1, 0},
         "Nothing was compressed: btrfs cannot shrink this file enough, so it "
         "stays as it is and is not offered again."},
        {{0, 3, 0, 3, 0},
         "Nothing was compressed: btrfs cannot shrink these 3 files enough, so "
         "they stay as they are and are not offered again."},
        {{0, 3, 0, 2, 0},
         "Nothing was compressed: 3 files were open, written to all the time "
         "(databases, logs), already packed or did not shrink."},
        {{0, 0, 0, 0, 0},
         "Nothing was compressed: 0 files were open, written to all the time "
         "(databases, logs), already packed or did not shrink."},
    };
    for (const auto& sample : cases) {
        EXPECT_EQ(CompressionJobText::finalMessage(sample.totals), sample.message);
    }
    EXPECT_EQ(CompressionJobText::undoMessage(1, 0), "Uncompressed 1 file.");
    EXPECT_EQ(CompressionJobText::undoMessage(1, 1), "Uncompressed 1 file. 1 could not be.");
    // Exactly 40 characters reach to the end of "0 B", so the wording after the freed amount is
    // left open here.
    EXPECT_EQ(CompressionJobText::stoppedMessage({1, 0, 0, 0, 0}).substr(0, 40),
              "Stopped. Compressed 1 file and freed 0 B");
}

class CompressionJob : public ArchiveModelTest {};

TEST_F(CompressionJob, OffersFollowTheCategoryTheRefusalAndTheExtension) {
    openedModel();
    struct Case {
        std::string path;
        DataCategory category;
        bool offered;
    };
    // The test writes none of these files, so the answers rest on path and category alone. The
    // upper-case twins of .txt and .mp4 must be answered like the lower-case ones. The last row
    // has the same category and file name as the first and differs only in lying outside the home
    // folder, which is enough to refuse it.
    const Case cases[] = {
        {inHome("notes/plain"), DataCategory::userDocument, true},
        {inHome("notes/report.txt"), DataCategory::userDocument, true},
        {inHome("notes/report.TXT"), DataCategory::userDocument, true},
        {inHome("film.mp4"), DataCategory::media, false},
        {inHome("film.MP4"), DataCategory::media, false},
        {inHome("cache/blob"), DataCategory::cache, false},
        {inHome("db.sqlite"), DataCategory::database, false},
        {(fixture.folder.path() / "elsewhere/plain").string(), DataCategory::userDocument, false},
    };
    for (const auto& sample : cases) {
        EXPECT_EQ(jobs().offersCompression(sample.path, sample.category), sample.offered)
            << sample.path;
    }
}

// The declined list of an earlier run, as big as a long use leaves it: it is read once, off
// the GUI thread, when the storage side opens; every offer then comes from memory.
TEST_F(CompressionJob, AFileDeclinedAndUnchangedIsNotOfferedAgain) {
    const auto file = home() / "notes" / "data.bin";
    writeText(file, "some bytes that did not shrink");
    // A decline holds only while size and modification time still match, so the entry made below
    // has to carry the file's present values.
    struct stat status {};
    ASSERT_EQ(::lstat(file.c_str(), &status), 0);
    // Written whole rather than merged: a merge drops the entries of files that are gone.
    JSONValue::Object declined;
    for (int other = 0; other < 20'000; ++other) {
        const auto otherFile = home() / "old" / ("file-" + std::to_string(other) + ".bin");
        declined.emplace(otherFile.string(), JSONValue::from(CompressionDecline{
                                                 1000 + other, 1'700'000'000, "not shrinking"}));
    }
    declined.emplace(file.string(),
                     JSONValue::from(CompressionDecline{
                         static_cast<std::int64_t>(status.st_size),
                         static_cast<std::int64_t>(status.st_mtim.tv_sec), "not shrinking"}));
    // The temporary stream is closed at the end of this statement, so the whole list is on disk
    // before the next line reads it back: 20,000 other files plus this one.
    std::ofstream(jobs().compressionDeclinesPath()) << JSONValue(declined).serialized();
    EXPECT_EQ(CompressionDeclines(jobs().compressionDeclinesPath()).load().size(), 20'001u);

    EXPECT_TRUE(jobs().offersCompression(file.string(), DataCategory::userDocument))
        << "nothing is read on the GUI thread";
    // Opening the model is what loads the list. The same question that was answered with yes just
    // above is answered with no from here on.
    openedModel();
    ASSERT_TRUE(compression().declined);
    EXPECT_EQ(compression().declined->size(), 20'001u);
    EXPECT_FALSE(jobs().offersCompression(file.string(), DataCategory::userDocument));
    std::filesystem::remove(jobs().compressionDeclinesPath());
    EXPECT_FALSE(jobs().offersCompression(file.string(), DataCategory::userDocument))
        << "answered from memory";
    // The file grows by nine bytes. Declines keep the time in whole seconds, so an edit within the
    // same second could leave the time equal; the changed size ends the decline even then.
    std::ofstream(file, std::ios::app) << " and more";
    EXPECT_TRUE(jobs().offersCompression(file.string(), DataCategory::userDocument));
}

// No finish() is needed in this test: each refusal is readable as soon as compress() returns.
TEST_F(CompressionJob, RequestsThatStartNoJobAnswerWithASentence) {
    const auto docs = makeDocs();
    openedModel();
    jobs().compress({});
    EXPECT_EQ(compression().message, "Nothing to compress.");
    EXPECT_EQ(model().outcomes().lastActionMessage(), "Nothing to compress.");
    // This path is in the test's folder but not below the home folder. The message begins with the
    // last part of the path, which tells the user which of several items was refused.
    const auto outside = (fixture.folder.path() / "outside").string();
    jobs().compress({outside});
    ASSERT_TRUE(compression().message.has_value());
    EXPECT_TRUE(compression().message->starts_with("outside: ")) << *compression().message;

    // A volume without transparent compression is refused before anything runs, and the
    // screens offer nothing there.
    const std::string type = InPlaceCompression::fsType(docs);
    // On a volume that does compress, the request below would start a real job instead of being
    // refused. The checks above have already run by then and still count.
    if (InPlaceCompression::supportsCompression(type)) {
        GTEST_SKIP() << "this test's folder lies on a volume that compresses";
    }
    const std::string refusal = "Its disk (" + type + ") does not support compression.";
    EXPECT_EQ(jobs().compressionVolumeRefusal(docs), refusal);
    jobs().compress({docs});
    EXPECT_EQ(compression().message, "Docs: " + refusal);
    EXPECT_FALSE(compression().working);
    EXPECT_TRUE(audit("compress").empty()) << "nothing started, so nothing to log";
}

// Compression needs btrfs: the home folder itself is a loop-mounted btrfs volume, sparse but
// large enough for the 512 MiB a rewrite keeps free.
class CompressionOnBtrfs : public CompressionJob {
protected:
    // The volume is mounted over the home folder before the test body writes anything, so that its
    // files land on btrfs. Where no volume can be made, make() returns null and fills `why`;
    // skipping in SetUp keeps the body from running at all.
    void SetUp() override {
        std::string why;
        volume_ = TestVolume::make(
            TestVolume::Kind::btrfs,
            {.mountOptions = "", .mountAt = home().string(), .imageBytes = 2048L * 1024 * 1024},
            why);
        if (!volume_) {
            GTEST_SKIP() << why;
        }
    }
    // Whole lines are appended until the text is at least `size` long, then the surplus is cut, so
    // the result has exactly `size` bytes and may end in the middle of a line. The repeated
    // sentence is what makes it shrink well.
    static std::string compressible(std::size_t size) {
        std::string text;
        for (int line = 0; text.size() < size; ++line) {
            text +=
                "line " + std::to_string(line) + ": the quick brown fox jumps over the lazy dog\n";
        }
        text.resize(size);
        return text;
    }
    // The fixed seed gives the same bytes on every run, so whether btrfs can shrink them does not
    // vary from run to run. Each byte takes the low eight bits of one draw.
    static std::string random(std::size_t size) {
        std::mt19937_64 generator(7);
        std::string bytes(size, '\0');
        for (char& byte : bytes) {
            byte = static_cast<char>(generator() & 0xFF);
        }
        return bytes;
    }

    // Held for the length of the test. As a member of the derived class it is destroyed before the
    // base fixture, so the volume goes before the folder it is mounted in.
    std::unique_ptr<TestVolume> volume_;
};

// One job at a time; a log that cannot be written starts nothing.
TEST_F(CompressionOnBtrfs, ASecondRequestWaitsAndAnUnwritableLogStartsNothing) {
    const auto docs = makeDocs();
    const auto other = makeDocs("Other");
    openedModel();
    EXPECT_EQ(jobs().compressionVolumeRefusal(docs), std::nullopt);
    // The same folder given twice counts once, hence a total of 1.
    jobs().compress({docs, docs});
    EXPECT_TRUE(compression().working);
    EXPECT_EQ(compression().total, 1);
    jobs().compress({other});
    EXPECT_EQ(compression().message,
              "Compressing has to wait: the previous compression is still running.");
    jobs().undoCompression({other + "/a.txt"}); // dropped without a word
    EXPECT_FALSE(compression().undoing);
    finish();
    EXPECT_FALSE(compression().working);
    EXPECT_TRUE(compression().busy.empty());
    // The finished job left two entries, its start and its end, with the start first. The request
    // that had to wait and the dropped undo added none under this action.
    const auto entries = audit("compress");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].outcome, AuditOutcome::started);
    EXPECT_EQ(entries[0].detail, "1 item, btrfs compression in place");

    // Without its table the log cannot take the start entry. That entry is written before any file
    // is touched, so the job ends here and no finish() is needed.
    model().db()->executeScript("DROP TABLE audit;");
    jobs().compress({other});
    EXPECT_FALSE(compression().working);
    EXPECT_EQ(compression().message,
              "Compressing did not start: the action log cannot be written, so nothing was "
              "changed.");
}

// Compression is asked for by folder but recorded by file, which is what lets the undo below
// succeed for one file and fail for the other.
TEST_F(CompressionOnBtrfs, CompressesAFolderAndUndoesItFileByFile) {
    const auto folder = home() / "Reports";
    writeText(folder / "one.txt", compressible(2 * mebibyte));
    writeText(folder / "two.txt", compressible(3 * mebibyte));
    openedModel();
    jobs().compress({folder.string()});
    finish();
    ASSERT_TRUE(compression().message.has_value());
    // Only the beginning is compared, because the amount freed depends on how btrfs lays the data
    // out. On failure the first detail line is printed, if there is one.
    EXPECT_TRUE(compression().message->starts_with("Compressed 2 files in place and freed "))
        << *compression().message << "\n"
        << (compression().details.empty() ? "" : compression().details[0]);
    // The set holds the path as it was requested, here the folder, whereas the compression log
    // below has one entry for each of the two files.
    EXPECT_TRUE(compression().compressedPaths.contains(folder.string()));
    EXPECT_GT(compression().savedSoFar, 0);
    EXPECT_TRUE(InPlaceCompression::isCompressed((folder / "one.txt").string()));
    EXPECT_EQ(CompressionLog(jobs().compressionLogPath()).load().size(), 2u);
    EXPECT_EQ(audit("compress").back().outcome, AuditOutcome::succeeded);

    // Undo leaves a file another process holds open, with a reason line.
    FileHolder holder(bin(), folder / "two.txt");
    // `holder` stays alive to the end of the test, so two.txt is open during the whole undo, while
    // one.txt is free to be rewritten.
    jobs().undoCompression({(folder / "one.txt").string(), (folder / "two.txt").string()});
    EXPECT_TRUE(compression().undoing);
    EXPECT_EQ(compression().total, 2);
    finish();
    EXPECT_FALSE(compression().working);
    EXPECT_FALSE(compression().undoing);
    EXPECT_EQ(compression().message, "Uncompressed 1 file. 1 could not be.");
    ASSERT_EQ(compression().details.size(), 1u);
    EXPECT_TRUE(compression().details[0].starts_with("two.txt: ")) << compression().details[0];
    EXPECT_FALSE(InPlaceCompression::isCompressed((folder / "one.txt").string()));
    EXPECT_TRUE(InPlaceCompression::isCompressed((folder / "two.txt").string()));
    // A file leaves the log only once it has been uncompressed. The held file keeps its entry, so
    // the log still agrees with what is compressed on disk.
    const auto logged = CompressionLog(jobs().compressionLogPath()).load();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].path, (folder / "two.txt").string());
    // A partial undo is audited as failed even though one of the two files was done; the detail
    // carries the exact count.
    EXPECT_EQ(audit("decompress").back().detail, "1 of 2 uncompressed");
    EXPECT_EQ(audit("decompress").back().outcome, AuditOutcome::failed);
}

// The offer is made first and withdrawn after one try, without opening the model again: the job
// has to update the list in memory as well as the one on disk.
TEST_F(CompressionOnBtrfs, AFileThatDoesNotShrinkIsDeclinedAndNotOfferedAgain) {
    const auto file = home() / "noise.bin";
    // Random bytes have no repetition to remove, so the rewrite gains nothing and the file ends up
    // among those that do not shrink.
    writeText(file, random(2 * mebibyte));
    openedModel();
    EXPECT_TRUE(jobs().offersCompression(file.string(), DataCategory::unknown));
    jobs().compress({file.string()});
    finish();
    EXPECT_EQ(compression().message, "Nothing was compressed: btrfs cannot shrink this file "
                                     "enough, so it stays as it is and is not offered again.");
    EXPECT_TRUE(
        CompressionDeclines(jobs().compressionDeclinesPath()).load().contains(file.string()));
    EXPECT_FALSE(jobs().offersCompression(file.string(), DataCategory::unknown));
}

} // namespace
} // namespace orvane::testing
