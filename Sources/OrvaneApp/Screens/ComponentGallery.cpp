/*
 * Builds one tall page that shows the design components side by side, for rendering to an image.
 * Small helpers each make a card and return it as a bare pointer; buildComponentGallery puts the
 * header and the cards into the page in a fixed order. The widgets have no parent when made and
 * get one when a layout of the parent takes them in, so the backdrop returned at the end owns the
 * whole tree. The texts and values are fixed samples, and states such as pressed or focused are
 * forced, not reached by input.
 */
#include "OrvaneApp/Screens/ComponentGallery.hpp"

#include "OrvaneApp/Design/Card.hpp"
#include "OrvaneApp/Design/EvidenceList.hpp"
#include "OrvaneApp/Design/Eyebrow.hpp"
#include "OrvaneApp/Design/GlassSurface.hpp"
#include "OrvaneApp/Design/KeyValueRow.hpp"
#include "OrvaneApp/Design/NoticeView.hpp"
#include "OrvaneApp/Design/Page.hpp"
#include "OrvaneApp/Design/PageHeader.hpp"
#include "OrvaneApp/Design/StyledButton.hpp"
#include "OrvaneApp/Design/SymbolCatalog.hpp"
#include "OrvaneApp/Design/SymbolView.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Design/WindowBackdrop.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace orvane::screens {

using namespace design;

namespace {

// Every colour token and the series palette as labelled swatches.
class TokenSwatches : public QWidget {
public:
    // The constructor sizes the widget from this grid and paintEvent places its cells by it, so
    // both follow when a number here changes.
    static constexpr int columns = 6;
    static constexpr QSize swatch{24, 24};
    static constexpr int cellWidth = 176;
    static constexpr int cellHeight = 32;

    // Reserves the height up front, because the swatches are painted and there are no child
    // widgets from which a layout could work it out.
    TokenSwatches() {
        // Rounds the token rows up and adds one row for the series palette. With 20 tokens that is
        // (20 + 5) / 6 = 4 rows plus 1, so 5 rows or 160 pixels. The single extra row holds up to
        // six series colours; a longer palette needs more rows here.
        const int rows = (static_cast<int>(allColourTokens.size()) + columns - 1) / columns + 1;
        setFixedHeight(rows * cellHeight);
        setMinimumWidth(columns * cellWidth);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setFont(tokenFont(FontToken::micro));
        // Read on each paint, and passed to each resolve() call below, so that the outlines, fills
        // and labels in one picture belong to the same appearance.
        const Appearance current = appearance(*this);
        int index = 0;
        // Paints the swatch at the current index and then moves the index on, so the order of
        // calls decides the place. Index 8 lands in column 2 of row 1, at x 352 and y 32.
        const auto cell = [&](const QString& name, const DynamicColour& colour) {
            const QPointF origin((index % columns) * cellWidth, (index / columns) * cellHeight);
            const QRectF box(origin, QSizeF(swatch));
            // The one-pixel outline is centred on its path; the half-pixel inset below puts it on
            // whole pixels and keeps it inside the 24-pixel box.
            painter.setPen(QPen(Theme::hairline.resolve(current), 1));
            painter.setBrush(colour.resolve(current));
            painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
            painter.setPen(Theme::inkSecondary.resolve(current));
            painter.drawText(QRectF(origin.x() + swatch.width() + 8, origin.y(), cellWidth, 24),
                             Qt::AlignLeft | Qt::AlignVCenter, name);
            ++index;
        };
        for (const NamedColour& token : allColourTokens) {
            cell(QString::fromLatin1(token.name), token.colour);
        }
        // Moves on to the start of a row so that the series does not continue the last token row.
        // Index 20 becomes 24; an index already at 24 stays there, so no blank row appears. The
        // row count in the constructor relies on this rounding.
        index = ((index + columns - 1) / columns) * columns;
        for (std::size_t position = 0; position < Theme::series.size(); ++position) {
            cell(QStringLiteral("series[%1]").arg(position), Theme::series[position]);
        }
    }
};

// A button held in its keyboard-focus look, to show the ring.
class FocusedButton : public StyledButton {
public:
    using StyledButton::StyledButton;

protected:
    // Answers yes without asking for the real focus. One window has at most one focused widget,
    // while the gallery shows the ring on a primary and a quiet button at once.
    bool showsFocusRing() const override { return true; }
};

// The layout has no parent yet; it must be handed to addLayout, which takes ownership of it and
// gives the widgets in it their parent.
QHBoxLayout* row(int spacing = 12) {
    auto* layout = new QHBoxLayout;
    layout->setSpacing(spacing);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

Card* tokensCard() {
    auto* card = new Card(QStringLiteral("Colour tokens"));
    card->content().addWidget(new TokenSwatches);
    return card;
}

// The size and weight in each sample text are typed by hand and not read from the token, so a
// changed font token needs its text changed too.
Card* fontsCard() {
    auto* card = new Card(QStringLiteral("Font tokens"));
    const std::pair<FontToken, const char*> fonts[] = {
        {FontToken::title, "title 26 semibold"},
        {FontToken::panelTitle, "panelTitle 13 semibold"},
        {FontToken::body13, "body13 13 regular"},
        {FontToken::eyebrow, "eyebrow 12 semibold"},
        {FontToken::micro, "micro 11 regular 0123456789"},
    };
    for (const auto& [token, text] : fonts) {
        card->content().addWidget(
            new TokenLabel(QString::fromLatin1(text), tokenFont(token), Theme::ink));
    }
    return card;
}

// Each sample has the same fixed size, which leaves radius, fill and floating as the differences
// to compare. The stretch under the label keeps the text at the top of the surface.
QWidget* glassSample(const QString& text, double radius, DynamicColour fill, bool floating) {
    auto* surface = new GlassSurface(radius, fill, floating);
    surface->setFixedSize(200, 96);
    auto* layout = new QVBoxLayout(surface);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->addWidget(new TokenLabel(text, tokenFont(FontToken::body13), Theme::ink));
    layout->addStretch(1);
    return surface;
}

Card* glassCard() {
    auto* card = new Card(QStringLiteral("Glass surfaces"), 22);
    auto* samples = row(36);
    // Replaces the zero margins that row() has set, so it has to come after that call.
    samples->setContentsMargins(8, 8, 8, 30);
    samples->addWidget(glassSample(QStringLiteral("Resting, radius 18"), 18, Theme::glass, false));
    samples->addWidget(
        glassSample(QStringLiteral("Floating, radius 22"), 22, Theme::glassStrong, true));
    samples->addWidget(glassSample(QStringLiteral("Floating, radius 0"), 0, Theme::glass, true));
    samples->addStretch(1);
    card->content().addLayout(samples);
    return card;
}

// Puts a new button into a given state and returns the same pointer, so that the call can sit
// inside addWidget. The pressed look comes from setDown and needs no mouse; left out, the last two
// arguments give an enabled button at rest.
StyledButton* button(StyledButton* made, ButtonSize size, bool enabled = true, bool down = false) {
    made->setButtonSize(size);
    made->setEnabled(enabled);
    made->setDown(down);
    return made;
}

Card* buttonsCard() {
    auto* card = new Card(QStringLiteral("Buttons"));
    card->content().setSpacing(12);
    card->content().addWidget(
        new Eyebrow(QStringLiteral("Primary: regular, pressed, disabled, focused, compact")));
    auto* primary = row();
    primary->addWidget(
        button(new PrimaryButton(QStringLiteral("Scan home folder")), ButtonSize::regular));
    primary->addWidget(
        button(new PrimaryButton(QStringLiteral("Pressed")), ButtonSize::regular, true, true));
    primary->addWidget(
        button(new PrimaryButton(QStringLiteral("Disabled")), ButtonSize::regular, false));
    // Made from the style value and not as a PrimaryButton, because the forced ring lives in a
    // subclass of StyledButton. The quiet row does the same.
    primary->addWidget(button(new FocusedButton(ButtonStyle::primary, QStringLiteral("Focused")),
                              ButtonSize::regular));
    primary->addWidget(
        button(new PrimaryButton(QStringLiteral("Compact 12")), ButtonSize::compact));
    // Takes up the spare width, so the buttons keep their own widths at the left.
    primary->addStretch(1);
    card->content().addLayout(primary);

    card->content().addWidget(new Eyebrow(QStringLiteral(
        "Quiet: regular, pressed, disabled, focused, compact, mini, symbols, tinted")));
    auto* quiet = row();
    quiet->addWidget(
        button(new QuietButton(QStringLiteral("Show in file manager")), ButtonSize::regular));
    quiet->addWidget(
        button(new QuietButton(QStringLiteral("Pressed")), ButtonSize::regular, true, true));
    quiet->addWidget(
        button(new QuietButton(QStringLiteral("Disabled")), ButtonSize::regular, false));
    quiet->addWidget(button(new FocusedButton(ButtonStyle::quiet, QStringLiteral("Focused")),
                            ButtonSize::regular));
    quiet->addWidget(button(new QuietButton(QStringLiteral("Compact")), ButtonSize::compact));
    quiet->addWidget(button(new QuietButton(QStringLiteral("Mini 3")), ButtonSize::mini));
    auto* previous = button(new QuietButton(QString()), ButtonSize::compact);
    previous->setSymbol(QStringLiteral("chevron.left"));
    quiet->addWidget(previous);
    auto* next = button(new QuietButton(QStringLiteral("Next")), ButtonSize::compact);
    next->setSymbol(QStringLiteral("chevron.right"));
    quiet->addWidget(next);
    auto* destroys = new QuietButton(QStringLiteral("Empty"));
    destroys->setTint(Theme::bad);
    quiet->addWidget(button(destroys, ButtonSize::regular));
    quiet->addStretch(1);
    card->content().addLayout(quiet);
    return card;
}

Card* noticesCard() {
    auto* card = new Card(QStringLiteral("Notices"));
    card->content().setSpacing(12);
    // Fills the callback places, so a click in the gallery has no effect. Between them the notices
    // cover the combinations: permission has both callbacks, info has the first, empty has the
    // last, and unsupported and warning have none.
    const auto nothing = [] {};
    card->content().addWidget(new NoticeView({NoticeKind::unsupported,
                                              QStringLiteral("Not available here"),
                                              QStringLiteral("This computer has no battery."),
                                              {},
                                              {},
                                              {}}));
    card->content().addWidget(
        new NoticeView({NoticeKind::permission, QStringLiteral("Permission needed"),
                        QStringLiteral("Some folders could not be read."),
                        QStringLiteral("Open Settings"), nothing, nothing}));
    card->content().addWidget(
        new NoticeView({NoticeKind::empty,
                        QStringLiteral("Nothing yet"),
                        QStringLiteral("Scan the home folder to see what fills the disk."),
                        {},
                        {},
                        nothing}));
    card->content().addWidget(new NoticeView(
        {NoticeKind::info,
         QStringLiteral("Worth knowing"),
         QStringLiteral(
             "Items in the quarantine still take space until the quarantine is emptied. "
             "They can be put back at any time before that, each to the place it came from, "
             "or beside it when that place is taken."),
         QStringLiteral("Show the quarantine"),
         nothing,
         {}}));
    card->content().addWidget(new NoticeView({NoticeKind::warning,
                                              QStringLiteral("Needs attention"),
                                              QStringLiteral("The disk is almost full."),
                                              {},
                                              {},
                                              {}}));
    return card;
}

Card* factsCard() {
    auto* card = new Card(QStringLiteral("Key and value rows"));
    auto* trailing = new QuietButton(QStringLiteral("Copy"));
    trailing->setButtonSize(ButtonSize::mini);
    card->setTrailing(trailing);
    card->content().setSpacing(8);
    card->content().addWidget(new Eyebrow(QStringLiteral("volume")));
    card->content().addWidget(
        new KeyValueRow(QStringLiteral("Capacity"), QStringLiteral("494.38 GB")));
    card->content().addWidget(
        new KeyValueRow(QStringLiteral("Identifier"), QStringLiteral("3F2A-91C4-0B7E"), true));
    card->content().addWidget(
        new KeyValueRow(QStringLiteral("Mounted at"),
                        QStringLiteral("/media/owner/Backup drive with a long name that wraps onto "
                                       "a second line at the right edge")));
    return card;
}

// Passes no heading to the card, so the eyebrow inside the content names it instead.
Card* evidenceCard() {
    auto* card = new Card(std::nullopt, 18);
    card->content().setSpacing(10);
    card->content().addWidget(new Eyebrow(QStringLiteral("Evidence (a card without heading)")));
    // The kinds are written both with hyphens and with an underscore, so the list is seen with
    // either spelling.
    card->content().addWidget(new EvidenceList({
        {"measurement", "Grew by 2.1 GB in the last 7 days.", std::nullopt},
        {"path-convention", "Inside the user's cache folder, which applications rebuild.",
         std::nullopt},
        {"rule-match", "Matched the built-in rule for browser caches.", std::nullopt},
        {"size_hint", "Larger than 95 % of the folders scanned.", std::nullopt},
    }));
    return card;
}

// Lays out whatever the catalogue holds, so a new symbol shows up here without a change to this
// code. More rows make the card taller, though, and the render size is a fixed constant.
Card* symbolsCard() {
    auto* card = new Card(QStringLiteral("Symbols"));
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    int index = 0;
    for (const auto& entry : SymbolCatalog::entries()) {
        // Fills rows of 21 from the left: entry 20 ends row 0, entry 21 starts row 1, and entry 45
        // lands in row 2, column 3.
        grid->addWidget(
            new SymbolView(QString::fromLatin1(entry.symbol), 16, Theme::ink, QSize(22, 22)),
            index / 21, index % 21);
        ++index;
    }
    // Column 21 is one past the last used column, 20. Giving it the stretch keeps the symbols
    // together at the left; a change to the 21 above has to be made here as well.
    grid->setColumnStretch(21, 1);
    card->content().addLayout(grid);
    return card;
}

} // namespace

// The unique pointer holds just the backdrop; deleting it deletes the page, header and cards with
// it.
std::unique_ptr<QWidget> buildComponentGallery() {
    auto backdrop = std::make_unique<WindowBackdrop>(Theme::good);
    auto* layout = new QVBoxLayout(backdrop.get());
    layout->setContentsMargins(0, 0, 0, 0);
    auto* page = new Page;
    layout->addWidget(page);

    auto* header = new PageHeader(
        QStringLiteral("Components"),
        QStringLiteral(
            "The design system's tokens, glass, cards, notices and buttons in their states. "
            "This subtitle is long on purpose: it wraps within 720 pixels instead of being cut "
            "short, "
            "and the controls at the right stay level with the title."));
    header->trailing().addWidget(new QuietButton(QStringLiteral("Cancel")));
    header->trailing().addWidget(new PrimaryButton(QStringLiteral("Apply")));
    page->sections().addWidget(header);
    // A braced list is evaluated from left to right, so the cards are made and stacked in the
    // order written. Moving one changes the picture.
    for (Card* card : {tokensCard(), fontsCard(), glassCard(), buttonsCard(), noticesCard(),
                       factsCard(), evidenceCard(), symbolsCard()}) {
        page->sections().addWidget(card);
    }
    // Spare height goes below the last card instead of between the cards.
    page->sections().addStretch(1);
    return backdrop;
}

} // namespace orvane::screens
