/*
 * Checks styled buttons in two layers. The first feeds tables of styles, sizes and states to
 * buttonMetrics and buttonLook and compares the numbers and colours they return, which also fixes
 * which state flag outranks another. The second puts real buttons into a shown window, sends them
 * pointer events through QTest and reads back the look, the rendered pixels, the click count or
 * the cursor. A change to a look therefore has to be made in the tables and in the widget tests
 * that repeat its values.
 */
#include "OrvaneApp/Design/StyledButton.hpp"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <cmath>
#include <gtest/gtest.h>

namespace orvane::design {
namespace {

// The expected metrics are listed as font size, weight, horizontal padding and vertical padding.
struct MetricsCase {
    ButtonStyle style;
    ButtonSize size;
    ButtonMetrics expected;
};

TEST(ButtonStyle, SizesByStyleAndOption) {
    const MetricsCase cases[] = {
        {ButtonStyle::primary, ButtonSize::regular, {12, QFont::DemiBold, 14, 6}},
        {ButtonStyle::primary, ButtonSize::compact, {12, QFont::DemiBold, 9, 4}},
        {ButtonStyle::quiet, ButtonSize::regular, {12, QFont::Medium, 12, 5}},
        {ButtonStyle::quiet, ButtonSize::compact, {12, QFont::Medium, 9, 4}},
        {ButtonStyle::quiet, ButtonSize::mini, {11, QFont::Medium, 8, 1.5}},
    };
    for (const MetricsCase& testCase : cases) {
        const ButtonMetrics actual = buttonMetrics(testCase.style, testCase.size);
        // Fields are compared one by one, so that a failure names the one that differs.
        EXPECT_EQ(actual.fontSize, testCase.expected.fontSize);
        EXPECT_EQ(actual.weight, testCase.expected.weight);
        EXPECT_EQ(actual.horizontalPadding, testCase.expected.horizontalPadding);
        EXPECT_EQ(actual.verticalPadding, testCase.expected.verticalPadding);
    }
}

// One row of a look table: style and state go in, the other three values must come out. The
// state's flags are enabled, pressed and, where a third is given, on.
struct LookCase {
    ButtonStyle style;
    ButtonState state;
    double opacity;
    DynamicColour fill;
    DynamicColour label;
};

// Disabled outranks pressed: a primary button has 0.4 with {false, true} just as with {false,
// false}, not the 0.82 of a press. The primary style shows its state through opacity and keeps its
// colours, the quiet style changes colours and stays at full opacity.
TEST(ButtonStyle, LooksByState) {
    const LookCase cases[] = {
        {ButtonStyle::primary, {true, false}, 1, Theme::signal, Theme::onSignal},
        {ButtonStyle::primary, {true, true}, 0.82, Theme::signal, Theme::onSignal},
        {ButtonStyle::primary, {false, false}, 0.4, Theme::signal, Theme::onSignal},
        {ButtonStyle::primary, {false, true}, 0.4, Theme::signal, Theme::onSignal},
        {ButtonStyle::quiet, {true, false}, 1, Theme::raised, Theme::ink},
        {ButtonStyle::quiet, {true, true}, 1, Theme::well, Theme::ink},
        {ButtonStyle::quiet, {false, false}, 1, Theme::raised, Theme::inkTertiary},
        {ButtonStyle::quiet, {false, true}, 1, Theme::raised, Theme::inkTertiary},
    };
    for (const LookCase& testCase : cases) {
        const ButtonLook look = buttonLook(testCase.style, testCase.state);
        EXPECT_EQ(look.capsuleOpacity, testCase.opacity);
        EXPECT_EQ(look.fill, testCase.fill);
        EXPECT_EQ(look.label, testCase.label);
    }
}

// A quiet toggle that is on shows the accent in both appearances; off, pressed or disabled it
// looks like any quiet button, and the primary style has no such state.
TEST(ButtonStyle, AQuietToggleThatIsOnShowsTheAccent) {
    // On outranks pressed: {true, true, true} fills with signalSoft, where a plain quiet button
    // under a press has the well. Disabled in turn outranks on.
    const LookCase cases[] = {
        {ButtonStyle::quiet, {true, false, true}, 1, Theme::signalSoft, Theme::signal},
        {ButtonStyle::quiet, {true, true, true}, 1, Theme::signalSoft, Theme::signal},
        {ButtonStyle::quiet, {true, false, false}, 1, Theme::raised, Theme::ink},
        {ButtonStyle::quiet, {false, false, true}, 1, Theme::raised, Theme::inkTertiary},
        {ButtonStyle::primary, {true, false, true}, 1, Theme::signal, Theme::onSignal},
    };
    // The table holds no disabled primary, because that look differs between the two appearances
    // and would fail one of the passes.
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        for (const LookCase& testCase : cases) {
            const ButtonLook look =
                buttonLook(testCase.style, testCase.state, std::nullopt, appearance);
            EXPECT_EQ(look.capsuleOpacity, testCase.opacity);
            EXPECT_EQ(look.fill, testCase.fill);
            EXPECT_EQ(look.label, testCase.label);
        }
    }
}

// A tint colours only an enabled quiet label: the capsule keeps its looks, a disabled button
// reads like every other disabled one, and the primary label stays white.
TEST(ButtonStyle, TintColoursOnlyAnEnabledQuietLabel) {
    const LookCase cases[] = {
        {ButtonStyle::quiet, {true, false}, 1, Theme::raised, Theme::bad},
        {ButtonStyle::quiet, {true, true}, 1, Theme::well, Theme::bad},
        {ButtonStyle::quiet, {false, false}, 1, Theme::raised, Theme::inkTertiary},
        {ButtonStyle::primary, {true, false}, 1, Theme::signal, Theme::onSignal},
        {ButtonStyle::primary, {false, false}, 0.4, Theme::signal, Theme::onSignal},
    };
    for (const LookCase& testCase : cases) {
        // The same tint goes in for each row, so a row that expects another label colour is one
        // where the tint must be ignored.
        const ButtonLook look = buttonLook(testCase.style, testCase.state, Theme::bad);
        EXPECT_EQ(look.capsuleOpacity, testCase.opacity);
        EXPECT_EQ(look.fill, testCase.fill);
        EXPECT_EQ(look.label, testCase.label);
    }
}

// In dark mode a disabled primary fades further and its label turns secondary ink, so that it
// no longer reads as a live button; enabled, it looks as in light mode.
TEST(ButtonStyle, ADisabledPrimaryReadsAsDisabledInDarkMode) {
    const LookCase cases[] = {
        {ButtonStyle::primary, {false, false}, 0.22, Theme::signal, Theme::inkSecondary},
        {ButtonStyle::primary, {true, false}, 1, Theme::signal, Theme::onSignal},
        {ButtonStyle::primary, {true, true}, 0.82, Theme::signal, Theme::onSignal},
        {ButtonStyle::quiet, {false, false}, 1, Theme::raised, Theme::inkTertiary},
    };
    for (const LookCase& testCase : cases) {
        // The nullopt means no tint; it is there to reach the appearance argument behind it.
        const ButtonLook look =
            buttonLook(testCase.style, testCase.state, std::nullopt, Appearance::dark);
        EXPECT_EQ(look.capsuleOpacity, testCase.opacity);
        EXPECT_EQ(look.fill, testCase.fill);
        EXPECT_EQ(look.label, testCase.label);
    }
}

// A button alone in a shown window, so that real pointer events reach it.
struct Shown {
    QWidget window;
    StyledButton* button;

    // Takes over the button: setParent hands it to the window, which deletes it when this struct
    // goes out of scope, so it has to be made with new.
    explicit Shown(StyledButton* made) : button(made) {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(20, 20, 20, 20);
        button->setParent(&window);
        layout->addWidget(button);
        window.show();
        // EXPECT and not ASSERT, since the fatal form returns from the function and does not
        // compile in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
};

// Draws on a transparent ground, so the alpha of a pixel comes from what the widget paints and
// shows the capsule's opacity. The image has one pixel per logical point, so widget coordinates
// index it directly.
QImage rendered(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image);
    return image.convertToFormat(QImage::Format_ARGB32);
}

TEST(StyledButton, PressDimsThePrimaryCapsuleAndReleaseRestoresIt) {
    Shown shown(new PrimaryButton(QStringLiteral("Scan")));
    StyledButton& button = *shown.button;
    QSignalSpy clicks(&button, &QAbstractButton::clicked);
    // A point of the capsule in the padding left of the label, below the gloss.
    const QPoint sample(button.height() / 2 + 3, button.height() * 3 / 4);
    // Measured and not assumed, so that the checks below depend on the ratio alone: a resting
    // alpha of 255 would give about 209 at 0.82. The margin of 2 takes up rounding.
    const int restingAlpha = qAlpha(rendered(button).pixel(sample));

    QTest::mousePress(&button, Qt::LeftButton, {}, button.rect().center());
    EXPECT_EQ(button.look().capsuleOpacity, 0.82);
    EXPECT_NEAR(qAlpha(rendered(button).pixel(sample)), restingAlpha * 0.82, 2);
    // The release falls inside the button, so press and release together make one click.
    QTest::mouseRelease(&button, Qt::LeftButton, {}, button.rect().center());
    EXPECT_EQ(button.look().capsuleOpacity, 1);
    EXPECT_EQ(qAlpha(rendered(button).pixel(sample)), restingAlpha);
    EXPECT_EQ(clicks.count(), 1);
}

TEST(StyledButton, DisabledPrimaryDimsItsCapsuleAndIgnoresPresses) {
    Shown shown(new PrimaryButton(QStringLiteral("Scan")));
    StyledButton& button = *shown.button;
    const QPoint sample(button.height() / 2 + 3, button.height() * 3 / 4);
    // Taken while the button is still enabled, as the reference for the 0.4 below.
    const int restingAlpha = qAlpha(rendered(button).pixel(sample));
    button.setEnabled(false);
    QSignalSpy clicks(&button, &QAbstractButton::clicked);
    QTest::mouseClick(&button, Qt::LeftButton, {}, button.rect().center());
    // This press stays unreleased while the look is read, so a button that reacted to it would
    // show here.
    QTest::mousePress(&button, Qt::LeftButton, {}, button.rect().center());
    EXPECT_EQ(clicks.count(), 0);
    EXPECT_EQ(button.look().capsuleOpacity, 0.4);
    EXPECT_NEAR(qAlpha(rendered(button).pixel(sample)), restingAlpha * 0.4, 2);
    EXPECT_EQ(button.look().label, Theme::onSignal);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, button.rect().center());
}

TEST(StyledButton, QuietButtonShowsTheWellWhilePressedAndDimsOnlyItsLabelWhenDisabled) {
    Shown shown(new QuietButton(QStringLiteral("Cancel")));
    StyledButton& button = *shown.button;
    QTest::mousePress(&button, Qt::LeftButton, {}, button.rect().center());
    // Read between press and release, because the look follows the button's live state.
    EXPECT_EQ(button.look().fill, Theme::well);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, button.rect().center());
    EXPECT_EQ(button.look().fill, Theme::raised);
    button.setEnabled(false);
    EXPECT_EQ(button.look().fill, Theme::raised);
    EXPECT_EQ(button.look().label, Theme::inkTertiary);
    EXPECT_EQ(button.look().capsuleOpacity, 1);
}

TEST(StyledButton, TheCapsuleIsTheHitArea) {
    Shown shown(new QuietButton(QStringLiteral("Show in file manager")));
    StyledButton& button = *shown.button;
    QSignalSpy clicks(&button, &QAbstractButton::clicked);
    // The padding beside the label is inside the capsule.
    QTest::mouseClick(&button, Qt::LeftButton, {},
                      QPoint(button.height() / 2, button.height() / 2));
    EXPECT_EQ(clicks.count(), 1);
    // The corner of the rectangle is outside the rounded end.
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(1, 1)); // (0, 0) would mean the centre
    // The spy adds up over both clicks, so a count still at 1 shows that the corner click was
    // refused.
    EXPECT_EQ(clicks.count(), 1);
}

TEST(StyledButton, SizeFitsTheLabelOnOneLineWithTheStylePaddings) {
    const QString longLabel = QStringLiteral("Move 1,234 items to the quarantine and free 12.5 GB");
    QuietButton button(longLabel);
    // Two sizes in a row show that the last one wins: compact would leave a 12 pixel font and
    // paddings of 9 and 4.
    button.setButtonSize(ButtonSize::compact);
    button.setButtonSize(ButtonSize::mini);
    const QFontMetricsF metrics(uiFont(11, QFont::Medium));
    // Mini adds 8 on either side and 1.5 above and below, then rounds up so that the text is not
    // cut: an advance of 300.2 asks for a width of 317.
    EXPECT_EQ(button.sizeHint().width(),
              static_cast<int>(std::ceil(metrics.horizontalAdvance(longLabel) + 2 * 8)));
    EXPECT_EQ(button.sizeHint().height(), static_cast<int>(std::ceil(metrics.height() + 2 * 1.5)));
    EXPECT_EQ(button.font().pixelSize(), 11);
}

TEST(StyledButton, HandOverEnabledButtonsOnly) {
    Shown shown(new PrimaryButton(QStringLiteral("Apply")));
    StyledButton& button = *shown.button;
    // Starts outside the button, so that the next move is an entry.
    QTest::mouseMove(&shown.window, QPoint(2, 2));
    QTest::mouseMove(&button, button.rect().center());
    // The hand is an override cursor, which applies to the whole application, so it has to be gone
    // once the pointer leaves. Without an override the pointer is null, hence the assertion before
    // it is read.
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::PointingHandCursor);
    QTest::mouseMove(&shown.window, QPoint(2, 2));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // Disabled while the pointer is outside, so the next entry is judged by the disabled state
    // alone.
    button.setEnabled(false);
    QTest::mouseMove(&button, button.rect().center());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    QTest::mouseMove(&shown.window, QPoint(2, 2));
}

TEST(StyledButton, KeyboardFocusIsReachedByTab) {
    Shown shown(new QuietButton(QStringLiteral("One")));
    auto* second = new PrimaryButton(QStringLiteral("Two"), &shown.window);
    shown.window.layout()->addWidget(second);
    // Qt::TabFocus takes the focus from the Tab key but not from a click.
    EXPECT_EQ(shown.button->focusPolicy(), Qt::TabFocus);
    EXPECT_EQ(second->focusPolicy(), Qt::TabFocus);
}

} // namespace
} // namespace orvane::design
