/*
 * Checks the review step between selecting clean-up items and moving them into the quarantine. The
 * first test feeds hand-made dry-run entries to the text functions and pins their wording, sums
 * and clamping. The others put proposals and a selection into a real model, open the sheet on it
 * and let `finish()` complete the background work. That order matters: the sheet has entries and
 * an enabled move button only after the dry run, and the files move only after the click and a
 * second `finish()`.
 */
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupRemovalsInjection.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupStateInjection.hpp"
#include "OrvaneApp/Views/Cleanup/CleanupReviewSheet.hpp"
#include "OrvaneApp/Views/Cleanup/ReviewText.hpp"
#include "OrvaneAppModelTests/RemovalModelSupport.hpp"

#include <QAbstractButton>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

namespace orvane {
namespace {

using testing::RemovalModelTest;

// All entries share one path, so they differ by action and bytes alone. `allocated` keeps its
// default unless a test sets it.
DryRunEntry entry(DryRunAction action, std::int64_t bytes) {
    DryRunEntry made;
    made.path = "/home/u/x";
    made.action = std::move(action);
    made.estimatedReclaimable = bytes;
    return made;
}

TEST(ReviewText, TitleEntriesAndSummary) {
    EXPECT_EQ(reviewTitle(0), "Review 0 items");
    EXPECT_EQ(reviewTitle(1), "Review 1 item");
    EXPECT_EQ(reviewTitle(2), "Review 2 items");

    const DryRunAction refused = DryRunActions::WouldRefuse{Refusal{RefusalCode::inUse, "In use."}};
    const DryRunAction other = DryRunActions::NeedsIrreversibleDelete{"It is on /media/usb."};
    const DryRunAction moves = DryRunActions::WouldQuarantine{};
    EXPECT_EQ(entrySentence(refused), "Will be skipped: In use.");
    EXPECT_EQ(entrySentence(other), "Cannot be quarantined: It is on /media/usb.");
    EXPECT_EQ(entrySentence(moves), "Will be moved to quarantine (restorable).");
    EXPECT_EQ(entryLook(refused), (ReviewEntryLook{"xmark.octagon.fill", ReviewTone::bad}));
    EXPECT_EQ(entryLook(other), (ReviewEntryLook{"externaldrive.badge.xmark", ReviewTone::warn}));
    EXPECT_EQ(entryLook(moves), (ReviewEntryLook{"checkmark.circle.fill", ReviewTone::good}));
    // What moving frees; a skipped item or one that cannot move shows its size, not 0 B.
    const auto sized = [](DryRunAction action, std::int64_t frees, std::int64_t allocated) {
        // The two sizes differ so that the text reveals which was used: a move that frees
        // 24,000,000 of 25,000,000 bytes shows 24.0 MB, while a refusal that frees 0 shows 25.0
        // MB.
        DryRunEntry made = entry(std::move(action), frees);
        made.allocated = allocated;
        return entryAmount(made);
    };
    EXPECT_EQ(sized(moves, 24'000'000, 25'000'000), "24.0 MB");
    EXPECT_EQ(sized(refused, 0, 25'000'000), "25.0 MB");
    EXPECT_EQ(sized(other, 0, 4'700'000'000), "4.70 GB");
    // A negative figure for an item that moves is shown as zero; it does not fall back to the 10
    // allocated bytes.
    EXPECT_EQ(sized(moves, -3, 10), "0 B");

    // Two of the four entries move, and only their bytes are summed: 2,000,000 + 500,000 =
    // 2,500,000. The 5,000,000 of the item that cannot be quarantined stays out.
    const std::vector<DryRunEntry> mixed{entry(moves, 2'000'000), entry(refused, 0),
                                         entry(other, 5'000'000), entry(moves, 500'000)};
    const auto summary = reviewSummary(mixed);
    EXPECT_EQ(summary, (ReviewSummary{2, 4, 2'500'000, true}));
    EXPECT_EQ(summaryText(summary, 14),
              "2 of 4 will be moved to quarantine (about 2.50 MB). They stay on this disk and can "
              "be restored for 14 days; free space only grows when you empty the quarantine.");
    EXPECT_TRUE(canMove(mixed));

    const std::vector<DryRunEntry> refusedOnly{entry(refused, 0), entry(refused, 0)};
    EXPECT_EQ(summaryText(reviewSummary(refusedOnly), 30),
              "0 of 2 will be moved to quarantine (about 0 B). They stay on this disk and can be "
              "restored for 30 days; free space only grows when you empty the quarantine.");
    EXPECT_FALSE(canMove(refusedOnly));
    EXPECT_EQ(
        summaryText(reviewSummary({entry(moves, 1'000)}), 7),
        "1 of 1 will be moved to quarantine (about 1.00 KB). It stays on this disk and can be "
        "restored for 7 days; free space only grows when you empty the quarantine.");
    // An empty list and an absent one both keep the move off.
    EXPECT_FALSE(canMove(std::vector<DryRunEntry>{}));
    EXPECT_FALSE(canMove(std::nullopt));
    // The sum keeps its sign; the clamp to 0 B happens when the text is made.
    EXPECT_EQ(reviewSummary({entry(moves, -7)}).bytes, -7);
    EXPECT_NE(summaryText(reviewSummary({entry(moves, -7)}), 1).find("(about 0 B)"),
              std::string::npos);
}

// The review sheet's dry run and move over the real model, executor and quarantine of a
// fixture home.
class CleanupReview : public RemovalModelTest {
protected:
    // The files are written first, so the model opens on a home that already holds them.
    void SetUp() override {
        writeFile(".cache/tool/a.bin", 2 * mebibyte);
        writeFile(".cache/tool/b.bin", mebibyte);
        openedModel();
    }
};

TEST_F(CleanupReview, TheReviewSheetDryRunsTheSelectionAndMovesItIntoTheQuarantine) {
    auto first = proposalFor(".cache/tool/a.bin", "a");
    auto second = proposalFor(".cache/tool/b.bin", "b");
    writeFile(".cache/tool/c.bin", mebibyte);
    auto vanished = proposalFor(".cache/tool/c.bin", "c");
    // The file goes after its proposal was made, so the selection names a path that no longer
    // exists when the dry run looks at it.
    std::filesystem::remove(vanished.path);
    writeFile(".cache/gone/d.bin", mebibyte);
    auto gone = proposalFor(".cache/gone/d.bin", "d");
    inject(model().cleanup()).setProposals({first, second, vanished, gone});
    inject(model().cleanup()).setSelected({"a", "b", "c", "d"});
    inject(model().cleanup()).setIndividuallyConfirmed({"a", "b", "c"});
    // d.bin is still on disk and still selected. It drops out because its parent folder is listed
    // as removed, which leaves 3 of the 4 selected items to review.
    inject(model().removals()).setRemovedPaths({inHome(".cache/gone")});
    // Read now, because the file is no longer at this path once it has moved.
    const auto firstBytes = std::filesystem::file_size(first.path);

    // The sheet must be on the heap, since WA_DeleteOnClose deletes it on closing. The QPointer
    // becomes null at that moment, so after the click it is used in place of `sheet`.
    auto* sheet = new CleanupReviewSheet(model());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<CleanupReviewSheet> alive(sheet);
    sheet->open();
    EXPECT_EQ(sheet->titleLabel().text(), QStringLiteral("Review 3 items"))
        << "what was moved away already is not reviewed";
    // Until `finish()` runs, the sheet shows that it is checking and does not let the user move
    // anything.
    EXPECT_NE(sheet->checkingLabel(), nullptr);
    EXPECT_FALSE(sheet->moveButton().isEnabled());
    finish();

    ASSERT_TRUE(sheet->entries().has_value());
    ASSERT_EQ(sheet->entries()->size(), 3u);
    EXPECT_EQ(sheet->entryRows().size(), 3u);
    EXPECT_TRUE(std::filesystem::exists(first.path)) << "a dry run changes nothing";
    ASSERT_NE(sheet->summaryLabel(), nullptr);
    EXPECT_TRUE(sheet->summaryLabel()->text().startsWith(
        QStringLiteral("2 of 3 will be moved to quarantine (about ")));
    EXPECT_TRUE(sheet->summaryLabel()->text().endsWith(
        QStringLiteral("can be restored for 14 days; free space only grows when you empty the "
                       "quarantine.")));
    // The rows follow the order of the proposals, so index 2 is the vanished c.bin.
    const auto* refused =
        sheet->entryRows()[2]->findChild<design::TokenLabel*>(QStringLiteral("sentence"));
    ASSERT_NE(refused, nullptr);
    EXPECT_TRUE(refused->text().startsWith(QStringLiteral("Will be skipped: ")));
    EXPECT_EQ(sheet->warningLabel(), nullptr);
    ASSERT_TRUE(sheet->moveButton().isEnabled());

    sheet->moveButton().click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(alive.isNull() || !alive->isVisible()) << "the sheet closes first";
    finish();
    EXPECT_FALSE(existsInHome(".cache/tool/a.bin"));
    EXPECT_FALSE(existsInHome(".cache/tool/b.bin"));
    const auto moved = quarantined();
    ASSERT_EQ(moved.size(), 2u);
    for (const auto& item : moved) {
        // A quarantined file lies under its batch's folder by its stored name; the original path
        // is kept in the record.
        const auto stored = fixture.paths.quarantine() / item.batchID / item.storedName;
        EXPECT_TRUE(std::filesystem::exists(stored)) << stored;
        if (item.originalPath == first.path) {
            EXPECT_EQ(std::filesystem::file_size(stored), firstBytes);
        }
    }
    EXPECT_TRUE(model().removals().rowProblems().contains(vanished.path))
        << "the executor checked the vanished item again and reported it";
}

TEST_F(CleanupReview, CancelOrEscapeClosesTheReviewAndMovesNothing) {
    auto first = proposalFor(".cache/tool/a.bin", "a");
    inject(model().cleanup()).setProposals({first});
    inject(model().cleanup()).setSelected({"a"});
    for (const bool escape : {false, true}) {
        // This sheet lives on the stack without WA_DeleteOnClose, so it can still be asked for its
        // visibility and result after closing.
        CleanupReviewSheet sheet(model());
        sheet.open();
        finish();
        EXPECT_EQ(sheet.titleLabel().text(), QStringLiteral("Review 1 item"));
        if (escape) {
            QTest::keyClick(&sheet, Qt::Key_Escape);
        } else {
            sheet.cancelButton().click();
        }
        EXPECT_FALSE(sheet.isVisible());
        EXPECT_EQ(sheet.result(), QDialog::Rejected);
    }
    // Gives a move that was wrongly started the time to show before the files are checked.
    finish();
    EXPECT_TRUE(existsInHome(".cache/tool/a.bin"));
    EXPECT_TRUE(quarantined().empty());
}

} // namespace
} // namespace orvane
