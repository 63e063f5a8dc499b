/*
 * Checks the notice box and the list of evidence rows as real widgets. A notice is built from one
 * bundle of values: kind, title, message, action title, action and dismiss handler. The kind
 * decides the symbol and tint, and the optional parts decide which buttons exist at all. Tests
 * that measure positions or click show a window first, because the layout has to run before sizes
 * and places mean anything.
 */
#include "OrvaneApp/Design/EvidenceList.hpp"
#include "OrvaneApp/Design/EvidenceText.hpp"
#include "OrvaneApp/Design/LinkButton.hpp"
#include "OrvaneApp/Design/NoticeView.hpp"
#include "OrvaneApp/Design/PlainSymbolButton.hpp"
#include "OrvaneApp/Design/SymbolView.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"

#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace orvane::design {
namespace {

// One row of expected markings. Opacity belongs to the fill, not to the symbol.
struct MarkingCase {
    NoticeKind kind;
    const char* symbol;
    DynamicColour symbolColour;
    DynamicColour fill;
    double fillOpacity;
};

TEST(NoticeView, EachKindHasItsSymbolAndTint) {
    // The four tinted kinds reuse their symbol colour as the fill at 0.09, while unsupported and
    // empty sit on an opaque well with a paler symbol.
    const MarkingCase cases[] = {
        {NoticeKind::unsupported, "nosign", Theme::inkTertiary, Theme::well, 1},
        {NoticeKind::permission, "lock", Theme::warn, Theme::warn, 0.09},
        {NoticeKind::empty, "tray", Theme::inkTertiary, Theme::well, 1},
        {NoticeKind::info, "info.circle", Theme::info, Theme::info, 0.09},
        {NoticeKind::warning, "exclamationmark.triangle", Theme::warn, Theme::warn, 0.09},
        {NoticeKind::failure, "exclamationmark.octagon", Theme::bad, Theme::bad, 0.09},
    };
    for (const MarkingCase& expected : cases) {
        const NoticeMarking marking = noticeMarking(expected.kind);
        // STREQ compares the characters; comparing the two pointers would depend on where the
        // literals are stored.
        EXPECT_STREQ(marking.symbol, expected.symbol);
        EXPECT_EQ(marking.symbolColour, expected.symbolColour);
        EXPECT_EQ(marking.fill, expected.fill);
        EXPECT_EQ(marking.fillOpacity, expected.fillOpacity);
        // The view is built as well, so that the marking table and the symbol really shown cannot
        // drift apart.
        NoticeView notice(
            {expected.kind, QStringLiteral("Title"), QStringLiteral("Message"), {}, {}, {}});
        EXPECT_EQ(notice.symbolView()->symbol(), QLatin1String(expected.symbol));
    }
}

TEST(NoticeView, TheActionButtonNeedsBothATitleAndAnAction) {
    int runs = 0;
    // Counts its runs through a reference, so the copy held by the notice still reports to this
    // test.
    const auto action = [&runs] { ++runs; };
    NoticeView titleOnly({NoticeKind::info,
                          QStringLiteral("T"),
                          QStringLiteral("M"),
                          QStringLiteral("Open"),
                          {},
                          {}});
    EXPECT_EQ(titleOnly.actionButton(), nullptr);
    NoticeView actionOnly(
        {NoticeKind::info, QStringLiteral("T"), QStringLiteral("M"), std::nullopt, action, {}});
    EXPECT_EQ(actionOnly.actionButton(), nullptr);
    NoticeView both({NoticeKind::info,
                     QStringLiteral("T"),
                     QStringLiteral("M"),
                     QStringLiteral("Open"),
                     action,
                     {}});
    // Stops here on a missing button, since the next lines use the pointer.
    ASSERT_NE(both.actionButton(), nullptr);
    EXPECT_EQ(both.actionButton()->text(), QStringLiteral("Open"));
    both.actionButton()->click();
    EXPECT_EQ(runs, 1);
}

TEST(NoticeView, DismissButtonIsA22SquareLabelledDismiss) {
    // Without a dismiss handler there is no button, not even a disabled one.
    NoticeView plain({NoticeKind::warning, QStringLiteral("T"), QStringLiteral("M"), {}, {}, {}});
    EXPECT_EQ(plain.dismissButton(), nullptr);

    int dismissed = 0;
    // Allocated on the heap because adding it to the layout makes the window its parent, and the
    // window deletes it. The handler refers to the counter declared before the window, which
    // therefore outlives both.
    auto* notice = new NoticeView({NoticeKind::warning,
                                   QStringLiteral("Disk almost full"),
                                   QStringLiteral("M"),
                                   std::nullopt,
                                   {},
                                   [&] { ++dismissed; }});
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(notice);
    window.resize(500, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    PlainSymbolButton* dismiss = notice->dismissButton();
    ASSERT_NE(dismiss, nullptr);
    EXPECT_EQ(dismiss->size(), QSize(22, 22));
    EXPECT_EQ(dismiss->toolTip(), QStringLiteral("Dismiss"));
    EXPECT_EQ(dismiss->accessibleName(), QStringLiteral("Dismiss"));
    // The square covers 0 to 21 in each direction, so these two clicks near opposite corners show
    // that the whole square reacts, not just the drawn symbol. The second click also counts, so
    // running the handler does not by itself take the button away.
    QTest::mouseClick(dismiss, Qt::LeftButton, {}, QPoint(1, 1));
    QTest::mouseClick(dismiss, Qt::LeftButton, {}, QPoint(21, 21));
    EXPECT_EQ(dismissed, 2);
}

TEST(NoticeView, ALongMessageWrapsAndTheSymbolAndDismissStayAtTheTop) {
    // Twelve sentences are far too long for one line in a window 480 wide, so the label has to
    // wrap to more than four lines.
    QString message;
    for (int sentence = 0; sentence < 12; ++sentence) {
        message += QStringLiteral("Items in the quarantine take space until it is emptied. ");
    }
    auto* notice = new NoticeView(
        {NoticeKind::info, QStringLiteral("Worth knowing"), message, std::nullopt, {}, [] {}});
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(notice);
    // The stretch takes the height that is left over, so the notice is not pulled out to fill the
    // 600 of the window.
    layout->addStretch(1);
    window.resize(480, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_GT(notice->messageLabel()->height(), 4 * notice->messageLabel()->fontMetrics().height());
    // With a tall message, items centred vertically would move down. All three must keep the top
    // padding of 15.
    EXPECT_EQ(notice->symbolView()->y(), 15);
    EXPECT_EQ(notice->titleLabel()->y(), 15);
    EXPECT_EQ(notice->dismissButton()->y(), 15);
    EXPECT_EQ(notice->symbolView()->x(), 18);
    // QRect::right() is x + width - 1, so one more is taken off beside the padding of 18.
    EXPECT_EQ(notice->dismissButton()->geometry().right(), notice->width() - 18 - 1);
}

TEST(EvidenceList, LabelsOfKinds) {
    // Known kinds are looked up by exact spelling, so "Launchd" misses the entry for "launchd" and
    // falls to the general rule. That rule turns hyphens and underscores into spaces and raises
    // only the first character: "fs_event" becomes "Fs event". In "-leading" the first character
    // is then a space, and nothing is raised.
    const std::pair<const char*, const char*> cases[] = {
        {"measurement", "Measured"},
        {"path-convention", "Location"},
        {"launchd", "Start-up item"},
        {"bundle-id", "App ID"},
        {"team-id", "Developer"},
        {"vendor-name", "Maker"},
        {"name-similarity", "Similar name"},
        {"entitlement", "Permission"},
        {"validation", "Check"},
        {"rule-match", "Rule match"},
        {"size_hint", "Size hint"},
        {"fs_event", "Fs event"},
        {"x", "X"},
        {"", ""},
        {"Launchd", "Launchd"},
        {"MEASUREMENT", "MEASUREMENT"},
        {"-leading", " leading"},
        {"ärger-grund", "Ärger grund"},
    };
    for (const auto& [kind, label] : cases) {
        // Decoding as UTF-8 matters for the case that starts with an umlaut, whose first letter
        // takes two bytes.
        EXPECT_EQ(evidenceLabel(QString::fromUtf8(kind)), QString::fromUtf8(label)) << kind;
    }
}

TEST(EvidenceList, OneRowPerItemInOrderAndNothingWhenEmpty) {
    // An empty list must take up no height, so that it leaves no blank strip where it is placed.
    EvidenceList empty({});
    EXPECT_EQ(empty.sizeHint().height(), 0);
    EXPECT_TRUE(empty.findChildren<TokenLabel*>().isEmpty());

    // The same item is given twice on purpose: equal rows are kept, not merged.
    const Evidence same{"rule-match", "Matched the cache rule.", std::nullopt};
    EvidenceList list({{"measurement", "Grew by 2 GB.", "sampler"}, same, same});
    // The object names tell the two labels of a row apart, as both have the same type. Renaming
    // them in the list breaks this search.
    const auto labels = list.findChildren<TokenLabel*>(QStringLiteral("evidenceLabel"));
    const auto details = list.findChildren<TokenLabel*>(QStringLiteral("evidenceDetail"));
    ASSERT_EQ(labels.size(), 3);
    ASSERT_EQ(details.size(), 3);
    EXPECT_EQ(labels[0]->text(), QStringLiteral("Measured"));
    EXPECT_EQ(details[0]->text(), QStringLiteral("Grew by 2 GB."));
    EXPECT_EQ(labels[2]->text(), QStringLiteral("Rule match"));
    // The list has not been shown, so the width must already be fixed when the label is made. An
    // equal width lets the details line up.
    EXPECT_EQ(labels[0]->width(), EvidenceList::labelWidth);
    // Only the detail can be selected with the mouse, not the label beside it.
    EXPECT_TRUE(details[0]->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_FALSE(labels[0]->textInteractionFlags() & Qt::TextSelectableByMouse);
}

} // namespace
} // namespace orvane::design
