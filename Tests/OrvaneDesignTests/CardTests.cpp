/*
 * Lays out cards, pages, headers and key-value rows in shown windows and measures them against
 * fixed paddings and widths, then checks labels for font, colour and accessible role. The layout
 * tests build a widget on the heap, fill it and hand it to Shown, whose window gives it a size;
 * positions are read only after that, mapped into a common ancestor. The colour tests change the
 * palette of a window, a button or the whole application and expect the token labels to resolve
 * their colour for it.
 */
#include "OrvaneApp/Design/ApplicationAppearance.hpp"
#include "OrvaneApp/Design/Card.hpp"
#include "OrvaneApp/Design/Eyebrow.hpp"
#include "OrvaneApp/Design/KeyValueRow.hpp"
#include "OrvaneApp/Design/Page.hpp"
#include "OrvaneApp/Design/PageHeader.hpp"
#include "OrvaneApp/Design/StyledButton.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"

#include <QAccessible>
#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace orvane::design {
namespace {

// A shown window of `width` whose layout holds `content` at the top.
struct Shown {
    QWidget window;

    // A content that does not fill the window keeps its own height, at the top.
    Shown(QWidget* content, int width, int height = 600, bool fills = false) {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        // Adding it to the layout makes the content a child of the window, which deletes it, so
        // callers pass one made with new and do not delete it themselves.
        layout->addWidget(content);
        // The stretch takes up the spare height. Without it the layout could hand that height to
        // the content, and a check of a card's height would measure the window instead.
        if (!fills) {
            layout->addStretch(1);
        }
        window.resize(width, height);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
};

// A child whose size no layout can change, so that expected positions follow from the paddings
// around it. It has no parent until it is added to a layout.
QWidget* fixedBox(int width, int height) {
    auto* box = new QWidget;
    box->setFixedSize(width, height);
    return box;
}

TEST(Card, WithoutTitleOrTrailingTheContentStartsAtTheTopPadding) {
    auto* card = new Card(std::nullopt, 20);
    QWidget* content = fixedBox(100, 40);
    card->content().addWidget(content);
    Shown shown(card, 500);
    EXPECT_EQ(card->headingRow(), nullptr);
    EXPECT_EQ(content->mapTo(card, QPoint(0, 0)), QPoint(20, 20));
    EXPECT_EQ(card->width(), 500) << "takes the whole width, however narrow its content";
    // The padding counts above and below, so a box 40 high makes a card of 80.
    EXPECT_EQ(card->height(), 40 + 2 * 20);
}

TEST(Card, TitleAndTrailingMakeAHeadingRowSixteenAboveTheContent) {
    auto* card = new Card(QStringLiteral("Storage"), 22);
    auto* trailing = new QuietButton(QStringLiteral("More"));
    card->setTrailing(trailing);
    QWidget* content = fixedBox(100, 40);
    card->content().addWidget(content);
    Shown shown(card, 500);
    ASSERT_NE(card->headingRow(), nullptr);
    ASSERT_NE(card->titleLabel(), nullptr);
    EXPECT_EQ(card->titleLabel()->text(), QStringLiteral("Storage"));
    EXPECT_EQ(card->titleLabel()->font().pixelSize(), 13);
    EXPECT_EQ(card->titleLabel()->mapTo(card, QPoint(0, 0)).x(), 22);
    // Maps the point just past the button's right edge, which has to meet the card's inner edge at
    // 500 - 22 = 478.
    EXPECT_EQ(trailing->mapTo(card, QPoint(trailing->width(), 0)).x(), 500 - 22);
    // QRect::bottom() is the last row inside the rectangle, so 1 is added to reach its edge before
    // the gap of 16.
    EXPECT_EQ(content->mapTo(card, QPoint(0, 0)).y(),
              card->headingRow()->geometry().bottom() + 1 + 16);
    EXPECT_EQ(content->mapTo(card, QPoint(0, 0)).x(), 22);
}

TEST(Card, TrailingWithoutTitleIsPushedToTheRight) {
    auto* card = new Card(std::nullopt, 20);
    auto* trailing = new QuietButton(QStringLiteral("More"));
    // A trailing widget alone is enough to create the heading row; no title label comes with it.
    card->setTrailing(trailing);
    Shown shown(card, 400);
    EXPECT_NE(card->headingRow(), nullptr);
    EXPECT_EQ(card->titleLabel(), nullptr);
    EXPECT_EQ(trailing->mapTo(card, QPoint(trailing->width(), 0)).x(), 400 - 20);
}

TEST(Page, AWideWindowShowsACentredColumnOf1160) {
    auto* page = new Page;
    QWidget* first = fixedBox(300, 50);
    page->sections().addWidget(first);
    Shown shown(page, 1600, 500, true);
    QWidget& column = page->column();
    EXPECT_EQ(column.width(), 1160);
    // The remaining 1600 - 1160 = 440 is split evenly, which puts the column at 220.
    EXPECT_EQ(column.mapTo(page->viewport(), QPoint(0, 0)).x(), (1600 - 1160) / 2);
    EXPECT_EQ(first->mapTo(&column, QPoint(0, 0)), QPoint(40, 34));
    EXPECT_EQ(page->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_FALSE(page->viewport()->autoFillBackground());
}

TEST(Page, ANarrowWindowIsFilledAndTheEndScrolls44PastTheContent) {
    auto* page = new Page;
    QWidget* tall = fixedBox(300, 900);
    page->sections().addWidget(tall);
    Shown shown(page, 700, 400, true);
    QCoreApplication::processEvents(); // the scroll bar appears once the content is laid out
    ASSERT_TRUE(page->verticalScrollBar()->isVisible());
    // Compared with the viewport and not with 700, because the scroll bar may take part of the
    // width.
    EXPECT_EQ(page->column().width(), page->viewport()->width());
    page->verticalScrollBar()->setValue(page->verticalScrollBar()->maximum());
    // The lower edge of the box, seen from the viewport at the end of the scroll range. In a
    // viewport 400 high it lies at 356, which leaves the 44 beneath it.
    const QPoint bottom = tall->mapTo(page->viewport(), QPoint(0, tall->height()));
    EXPECT_EQ(page->viewport()->height() - bottom.y(), 44);
}

TEST(PageHeader, LongSubtitleWrapsWithin720AndGrows) {
    const QString longText = QStringLiteral(
        "Kestrin looks at what fills the disk and proposes what can safely go. Nothing is deleted "
        "directly: removed items move into the quarantine, from which they can be put back, and "
        "space is freed only when the quarantine is emptied.");
    auto* header = new PageHeader(QStringLiteral("Clean up"), longText);
    header->trailing().addWidget(new PrimaryButton(QStringLiteral("Scan")));
    Shown shown(header, 1100);
    TokenLabel* subtitle = header->subtitleLabel();
    ASSERT_NE(subtitle, nullptr);
    // The upper bound tests the cap, the lower one that the text is not squeezed far below it, and
    // a height above two lines that it wraps.
    EXPECT_LE(subtitle->width(), 720);
    EXPECT_GT(subtitle->width(), 600);
    EXPECT_GT(subtitle->height(), 2 * QFontMetrics(subtitle->font()).height());
    EXPECT_EQ(header->titleLabel()->font().pixelSize(), 26);
    // Compared with a margin, because QFont keeps the spacing in fixed point and gives -0.4 back
    // only approximately.
    EXPECT_NEAR(header->titleLabel()->font().letterSpacing(), -0.4, 0.02);

    auto* bare = new PageHeader(QStringLiteral("Home"));
    EXPECT_EQ(bare->subtitleLabel(), nullptr);
    // This header was never given a parent, so nothing else would delete it.
    delete bare;
}

TEST(KeyValueRow, KeyAndValueStayApartAndOnlyTheValueIsSelectable) {
    auto* row = new KeyValueRow(QStringLiteral("Identifier"), QStringLiteral("3F2A-91C4"), true);
    Shown shown(row, 300);
    // QRect::right() is the last column inside the key, so 1 more comes off to count the empty
    // columns between the two labels.
    EXPECT_GE(row->valueLabel()->x() - row->keyLabel()->geometry().right() - 1, 12);
    EXPECT_EQ(row->valueLabel()->font(), tokenFont(FontToken::micro));
    EXPECT_TRUE(row->valueLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_FALSE(row->keyLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_TRUE(row->valueLabel()->alignment() & Qt::AlignRight);
    EXPECT_EQ(row->accessibleName(), QStringLiteral("Identifier, 3F2A-91C4"));
    // Without the third argument the value has a 12 pixel font in place of the micro token.
    EXPECT_EQ(
        KeyValueRow(QStringLiteral("a"), QStringLiteral("b")).valueLabel()->font().pixelSize(), 12);
}

TEST(Eyebrow, KeepsTheCaseItIsGiven) {
    Eyebrow eyebrow(QStringLiteral("volume"));
    EXPECT_EQ(eyebrow.text(), QStringLiteral("volume"));
    EXPECT_EQ(eyebrow.font(), tokenFont(FontToken::eyebrow));
    EXPECT_EQ(eyebrow.colourToken(), Theme::inkSecondary);
}

TEST(Headings, CardTitlesPageTitlesAndEyebrowsAreAnnouncedAsHeadings) {
    Card card(QStringLiteral("Storage"));
    PageHeader header(QStringLiteral("Disk"));
    Eyebrow eyebrow(QStringLiteral("volume"));
    KeyValueRow row(QStringLiteral("Capacity"), QStringLiteral("494 GB"));
    // The casts give the braced list a single element type, which the loop needs to deduce its
    // range.
    for (QLabel* heading :
         {static_cast<QLabel*>(card.titleLabel()), static_cast<QLabel*>(header.titleLabel()),
          static_cast<QLabel*>(&eyebrow)}) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(heading);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->role(), QAccessible::Heading);
        EXPECT_EQ(accessible->text(QAccessible::Name), heading->text());
    }
    QAccessibleInterface* key = QAccessible::queryAccessibleInterface(row.keyLabel());
    ASSERT_NE(key, nullptr);
    // The counterpart to the loop: a heading role handed to labels in general would fail here.
    EXPECT_NE(key->role(), QAccessible::Heading);
}

TEST(TokenLabel, FollowsTheAppearanceOfItsWindow) {
    QWidget window;
    window.setPalette(paletteFor(Appearance::light));
    auto* label = new TokenLabel(QStringLiteral("Text"), uiFont(12), Theme::ink, &window);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), Theme::ink.resolve(Appearance::light));
    // No event loop runs between this change and the check, so the label has to follow before
    // setPalette returns.
    window.setPalette(paletteFor(Appearance::dark));
    EXPECT_EQ(label->palette().color(QPalette::WindowText), Theme::ink.resolve(Appearance::dark));
    EXPECT_EQ(appearance(*label), Appearance::dark);
}

// How many pixels of `image` are `colour`, give or take the rounding of a blend.
int pixelsOf(const QImage& image, const QColor& colour) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // The comparison yields 0 or 1, which is added to the count. Each channel may be off
            // by 2, so a red of 200 matches 198 to 202; alpha is not compared.
            count += std::abs(pixel.red() - colour.red()) <= 2 &&
                     std::abs(pixel.green() - colour.green()) <= 2 &&
                     std::abs(pixel.blue() - colour.blue()) <= 2;
        }
    }
    return count;
}

// A clickable card or row is a button, and a label inside a button paints with the button's
// text role: the token has to reach that role too, in either appearance.
TEST(TokenLabel, KeepsItsColourInsideAButton) {
    for (const Appearance look : {Appearance::light, Appearance::dark}) {
        SCOPED_TRACE(look == Appearance::light ? "light" : "dark");
        QPushButton button;
        button.setPalette(paletteFor(look));
        auto* layout = new QVBoxLayout(&button);
        // Large and heavy, so that the strokes have solid interiors: pixels blended at the edges
        // do not match the token, and more than 100 matching ones are needed.
        auto* label = new TokenLabel(QStringLiteral("MWM"), uiFont(40, QFont::Black), Theme::warn);
        layout->addWidget(label);
        button.resize(220, 90);
        button.show();
        const QImage image = button.grab().toImage();
        EXPECT_GT(pixelsOf(image, Theme::warn.resolve(look)), 100);
        // A single pixel in plain ink would mean that some of the text was drawn in a colour other
        // than its token.
        EXPECT_EQ(pixelsOf(image, Theme::ink.resolve(look)), 0);
    }
}

// Switching the application's appearance reaches every widget at once, without rebuilding.
TEST(TokenLabel, FollowsTheApplicationsAppearance) {
    // The palette belongs to the application, so it is saved here and put back at the end for the
    // tests that follow.
    const QPalette before = QApplication::palette();
    QWidget window;
    auto* label = new TokenLabel(QStringLiteral("Text"), uiFont(12), Theme::inkSecondary, &window);
    // The order covers both directions, dark to light and light to dark, whatever appearance was
    // set before.
    for (const Appearance look : {Appearance::dark, Appearance::light, Appearance::dark}) {
        applyAppearance(look);
        QCoreApplication::processEvents();
        EXPECT_EQ(appearance(window), look);
        EXPECT_EQ(label->palette().color(QPalette::WindowText), Theme::inkSecondary.resolve(look));
        EXPECT_EQ(label->palette().color(QPalette::ButtonText), Theme::inkSecondary.resolve(look));
    }
    QApplication::setPalette(before);
}

} // namespace
} // namespace orvane::design
