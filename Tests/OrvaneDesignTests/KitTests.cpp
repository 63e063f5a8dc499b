/*
 * Checks the small widgets of the design kit through what a user or a screen reader meets:
 * accessible names, size hints, cursors, visibility, and the response to simulated clicks and
 * keys. Tests that need real input or visibility show the widget and wait until it is exposed
 * first, while those that read only names and sizes never show it. Animated values are polled with
 * a time limit.
 */
#include "OrvaneApp/Design/BrandMark.hpp"
#include "OrvaneApp/Design/BusyLabel.hpp"
#include "OrvaneApp/Design/Disclosure.hpp"
#include "OrvaneApp/Design/Keycap.hpp"
#include "OrvaneApp/Design/KeycapButton.hpp"
#include "OrvaneApp/Design/RiskBadge.hpp"
#include "OrvaneApp/Design/SearchField.hpp"
#include "OrvaneApp/Design/SymbolCatalog.hpp"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace orvane::design {
namespace {

TEST(RiskBadge, NamesTheLevelAndTakesItsColour) {
    // Name, symbol and colour are checked together for each level. High and protected share a
    // colour, so only their name and symbol tell them apart.
    const struct {
        RiskLevel risk;
        const char* name;
        const char* symbol;
        DynamicColour colour;
    } cases[] = {
        {RiskLevel::safe, "Risk: Safe", "checkmark", Theme::good},
        {RiskLevel::low, "Risk: Low risk", "arrow.down", Theme::info},
        {RiskLevel::medium, "Risk: Review", "eye", Theme::warn},
        {RiskLevel::high, "Risk: High risk", "exclamationmark", Theme::bad},
        {RiskLevel::protected_, "Risk: Protected", "lock.fill", Theme::bad},
    };
    for (const auto& testCase : cases) {
        RiskBadge badge(testCase.risk);
        EXPECT_EQ(badge.accessibleName(), QString::fromUtf8(testCase.name));
        EXPECT_STREQ(RiskBadge::look(testCase.risk).symbol, testCase.symbol);
        EXPECT_EQ(RiskBadge::look(testCase.risk).colour, testCase.colour);
        // Every symbol has an icon: a missing one throws.
        EXPECT_NO_THROW(SymbolCatalog::iconPath(QString::fromUtf8(testCase.symbol)));
    }
}

TEST(Disclosure, OpensAndClosesFromAnywhereOnItsHeader) {
    // Counts the calls of the content builder, which the section must put off until it is first
    // opened: content() stays null up to then.
    int built = 0;
    Disclosure section(QStringLiteral("How data is tied to an application"), [&](QWidget* parent) {
        ++built;
        return new QLabel(QStringLiteral("Body"), parent);
    });
    section.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&section));
    EXPECT_FALSE(section.isOpen());
    EXPECT_EQ(section.content(), nullptr);
    EXPECT_EQ(section.chevronAngle(), 0);
    EXPECT_EQ(section.header()->cursor().shape(), Qt::PointingHandCursor);

    // The gap between the chevron and the title is part of the hit area.
    QTest::mouseClick(section.header(), Qt::LeftButton, {},
                      QPoint(11, section.header()->height() / 2));
    EXPECT_TRUE(section.isOpen());
    ASSERT_NE(section.content(), nullptr);
    EXPECT_TRUE(section.content()->isVisible());
    // The section counts as open at once, but the chevron turns over time, so its angle is polled
    // for up to two seconds until it reaches exactly 90.
    EXPECT_TRUE(QTest::qWaitFor([&] { return section.chevronAngle() == 90; }, 2000));

    // With no position given, QTest clicks the middle of the header, a different spot from the
    // first click.
    QTest::mouseClick(section.header(), Qt::LeftButton);
    EXPECT_FALSE(section.isOpen());
    // Closing hides the content but keeps the widget, so content() can still be used here and the
    // builder has run just once by the end.
    EXPECT_FALSE(section.content()->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return section.chevronAngle() == 0; }, 2000));
    EXPECT_EQ(built, 1);
}

TEST(SearchField, ShowsTheClearButtonOnlyWithText) {
    SearchField field(QStringLiteral("Search processes"), 250);
    field.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&field));
    // The spy is connected before any typing, so the count of 2 at the end stands for one change
    // from the key and one from the clear button.
    QSignalSpy changes(&field, &SearchField::textChanged);
    EXPECT_EQ(field.width(), 250);
    EXPECT_EQ(field.lineEdit()->placeholderText(), QStringLiteral("Search processes"));
    EXPECT_FALSE(field.clearButton()->isVisible());

    // A single space is the edge case: it looks empty but is text, so the clear button must
    // appear. A check on trimmed text would fail here.
    QTest::keyClick(field.lineEdit(), Qt::Key_Space);
    EXPECT_EQ(field.text(), QStringLiteral(" "));
    EXPECT_TRUE(field.clearButton()->isVisible());
    EXPECT_EQ(field.clearButton()->toolTip(), QStringLiteral("Clear"));

    QTest::mouseClick(field.clearButton(), Qt::LeftButton);
    EXPECT_TRUE(field.text().isEmpty());
    EXPECT_FALSE(field.clearButton()->isVisible());
    EXPECT_EQ(changes.size(), 2);
}

TEST(BusyLabel, WidensRatherThanTruncating) {
    const QString text = QStringLiteral("Asking the model about every item in the folder");
    BusyLabel label(text);
    // The hint must exceed the bare width of the text, leaving room for more than the words. The
    // minimum equals the hint, so a layout respecting it cannot squeeze the label until the text
    // is cut.
    EXPECT_GT(label.sizeHint().width(),
              QFontMetricsF(uiFont(12.5, QFont::Medium)).horizontalAdvance(text));
    EXPECT_EQ(label.minimumSizeHint(), label.sizeHint());
    EXPECT_EQ(label.accessibleName(), text);
}

TEST(KeycapButton, SinksWhilePressedAndFadesWhenDisabled) {
    KeycapButton button(QStringLiteral("⏎"), QStringLiteral("Move to Quarantine"));
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    EXPECT_EQ(button.sizeHint().height(), 43);
    EXPECT_EQ(button.opacity(), 1);
    EXPECT_EQ(button.cursor().shape(), Qt::PointingHandCursor);
    // Press and release are sent separately, because a whole click would be over before the sunk
    // position of 2 could be read.
    QTest::mousePress(&button, Qt::LeftButton);
    EXPECT_EQ(button.sink(), 2);
    QTest::mouseRelease(&button, Qt::LeftButton);
    EXPECT_EQ(button.sink(), 0);

    button.setEnabled(false);
    EXPECT_EQ(button.opacity(), 0.4);
    // The hand cursor promises that a click does something, so a disabled button must drop it
    // along with its full opacity.
    EXPECT_NE(button.cursor().shape(), Qt::PointingHandCursor);
    // A long label widens the key instead of wrapping.
    KeycapButton longer(QStringLiteral("⏎"),
                        QStringLiteral("Move every selected item to Quarantine"));
    EXPECT_GT(longer.sizeHint().width(), button.sizeHint().width());
}

TEST(BrandMark, IsOneElementNamedKestrin) {
    BrandMark mark(28);
    EXPECT_EQ(mark.accessibleName(), QStringLiteral("Kestrin"));
    // The hint may exceed the 28 asked for but not fall below it, whereas the single-glyph keycap
    // further down must be exactly as wide as asked.
    EXPECT_GE(mark.sizeHint().height(), 28);
    Keycap key(QStringLiteral("⌘"), 30);
    EXPECT_EQ(key.sizeHint().width(), 30);
}

} // namespace
} // namespace orvane::design
