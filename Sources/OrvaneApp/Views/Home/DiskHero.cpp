/*
 * Builds the large disk card in one pass: the constructor lays out the free figure, the sentence,
 * the trailing buttons, the disk bar and its legend from the figures it is given and from the
 * model's state at that moment. Afterwards only the figure's font size follows a resize and the
 * colours follow the appearance, so new figures need a new card. Three local widgets draw the
 * figure, the sentence and the legend swatches. Wording and choices come from the hero text
 * functions, while clicks go back to the model to start a scan or open the cleanup section.
 */
#include "OrvaneApp/Views/Home/DiskHero.hpp"

#include "OrvaneApp/Design/KeycapButton.hpp"
#include "OrvaneApp/Design/LinkButton.hpp"
#include "OrvaneApp/Design/PointerOnHover.hpp"
#include "OrvaneApp/Design/Shapes.hpp"
#include "OrvaneApp/Design/StyledButton.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupModel.hpp"
#include "OrvaneApp/Model/Index/IndexModel.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Model/Storage/HomeVolume.hpp"
#include "OrvaneApp/Views/Home/AfterBracket.hpp"
#include "OrvaneApp/Views/QtText.hpp"
#include "OrvaneApp/Views/Shell/DiskBar.hpp"
#include "OrvaneApp/Views/Shell/ShellColours.hpp"
#include "OrvaneCore/Text/Format.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace orvane {

using namespace design;

namespace {

// The large free figure: one line that shrinks to at most 0.6 of its size rather than wrap or
// be cut.
class ShrinkingFigure : public TokenLabel {
public:
    // The minimum width is the text's width at the smallest scale, so a layout that respects it
    // leaves room for the whole figure at 0.6. The vertical policy is fixed, so the height comes
    // from the size hint.
    ShrinkingFigure(const QString& text, QWidget* parent)
        : TokenLabel(text, figureFont(1), Theme::ink, parent) {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        setMinimumWidth(QFontMetrics(figureFont(0.6)).horizontalAdvance(text));
    }

    // Measured at full size whatever font is set now. A hint taken from the shrunken font would
    // keep the label small when more room comes back, and each font change would feed into the
    // next layout.
    QSize sizeHint() const override {
        return QFontMetrics(figureFont(1)).size(Qt::TextSingleLine, text()) + QSize(2, 0);
    }

protected:
    // Tries scales from 1 downwards in steps of 0.05 until the text fits the new width. A text 300
    // wide at full size in a width of 250 is still about 255 at 0.85 and fits at 0.8 with about
    // 240. Starting at 1 each time lets the figure grow again.
    void resizeEvent(QResizeEvent* event) override {
        double scale = 1;
        while (scale > 0.6 &&
               QFontMetrics(figureFont(scale)).horizontalAdvance(text()) > event->size().width()) {
            scale -= 0.05;
        }
        // Repeated subtraction can end slightly under 0.6, so the result is brought back to the
        // limit.
        setFont(figureFont(std::max(scale, 0.6)));
        TokenLabel::resizeEvent(event);
    }

private:
    // Static, so it can supply the font to the base constructor before this object exists. Letter
    // spacing shrinks with the size to keep the proportions: scale 0.6 gives size 30 with -0.48
    // spacing.
    static QFont figureFont(double scale) {
        QFont font = uiFont(50 * scale, QFont::DemiBold);
        font.setLetterSpacing(QFont::AbsoluteSpacing, -0.8 * scale);
        return font;
    }
};

// The sentence, wrapping, with its figure in semibold ink; the ink follows the appearance.
class SentenceLabel : public TokenLabel {
public:
    // The base starts with an empty text, since the rich text can only be composed once the
    // sentence is stored. The accessible name is the plain sentence, without the markup.
    SentenceLabel(HeroSentence sentence, QWidget* parent)
        : TokenLabel(QString(), uiFont(13.5), Theme::inkSecondary, parent),
          sentence_(std::move(sentence)) {
        setTextFormat(Qt::RichText);
        setWordWrap(true);
        setAccessibleName(toQString(sentence_.plain()));
        compose();
    }

protected:
    // The bold run's colour is written into the HTML, so a palette change does not reach it until
    // the text is composed again.
    void changeEvent(QEvent* event) override {
        TokenLabel::changeEvent(event);
        if (event->type() == QEvent::PaletteChange) {
            compose();
        }
    }

private:
    void compose() {
        QString rich = toQString(sentence_.before).toHtmlEscaped();
        if (!sentence_.bold.empty()) {
            // Both markers are filled in one `arg` call, so a percent sign in the figure cannot be
            // taken for a marker. The texts are escaped because the label parses them as HTML.
            rich += QStringLiteral("<span style=\"font-weight:600; color:%1\">%2</span>")
                        .arg(Theme::ink.resolve(*this).name(QColor::HexRgb),
                             toQString(sentence_.bold).toHtmlEscaped());
        }
        rich += toQString(sentence_.after).toHtmlEscaped();
        if (rich != text()) {
            setText(rich);
        }
    }

    HeroSentence sentence_;
};

// A legend swatch: the disk bar's fill of that part on a small rounded square.
class LegendSwatchView : public QWidget {
public:
    LegendSwatchView(LegendSwatch swatch, QWidget* parent) : QWidget(parent), swatch_(swatch) {
        setFixedSize(10, 10);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset leaves room for the 0.8 outline of the free swatch, which reaches
        // 0.4 beyond the shape.
        const QRectF box(0.5, 0.5, 9, 9);
        const QPainterPath shape = roundedShape(box, 2);
        switch (swatch_) {
        case LegendSwatch::inUse:
            painter.fillPath(shape, diskUsedColour.resolve(*this));
            break;
        case LegendSwatch::yourCall:
            // The hatch is given a plain rectangle, so the clip is what rounds its corners.
            painter.setClipPath(shape);
            Hatch::paint(painter, box, Theme::warn.resolve(*this));
            break;
        case LegendSwatch::recommended:
            painter.fillPath(shape, Theme::signal.resolve(*this));
            break;
        case LegendSwatch::free:
            painter.fillPath(shape, diskFreeColour.resolve(*this));
            painter.setPen(QPen(Theme::edge.resolve(*this), 0.8));
            painter.drawPath(shape);
            break;
        }
    }

private:
    LegendSwatch swatch_;
};

} // namespace

// The sentence and the buttons use totals read here from the model, while the bar and the legend
// use `figures`; both must come from the same state or the card would contradict itself.
DiskHero::DiskHero(AppModel& model, const DiskHeroFigures& figures, QWidget* parent)
    : GlassSurface(18, Theme::glass, false, parent), model_(model) {
    setObjectName(QStringLiteral("diskHero"));
    const app::CleanupTotals totals = homeCleanupTotals(model_);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(28, 28, 28, 28);
    stack->setSpacing(18);

    auto* top = new QHBoxLayout;
    top->setSpacing(28);
    auto* leading = new QVBoxLayout;
    leading->setSpacing(8);
    auto* name = new TokenLabel(toQString(figures.volumeName), uiFont(13, QFont::DemiBold),
                                Theme::inkSecondary, this);
    name->setObjectName(QStringLiteral("volumeName"));
    leading->addWidget(name);
    auto* figureLine = new QHBoxLayout;
    figureLine->setSpacing(10);
    auto* free = new ShrinkingFigure(toQString(Format::bytes(figures.free)), this);
    free->setObjectName(QStringLiteral("freeFigure"));
    figureLine->addWidget(free, 0, Qt::AlignBaseline);
    auto* of = new TokenLabel(toQString("free of " + Format::bytes(figures.total)), uiFont(17),
                              Theme::inkSecondary, this);
    of->setObjectName(QStringLiteral("totalFigure"));
    figureLine->addWidget(of, 0, Qt::AlignBaseline);
    figureLine->addStretch(1);
    leading->addLayout(figureLine);

    const HeroSentence sentence =
        heroSentence(heroStorage(model_.index(), model_.cleanup()), totals, figures.after);
    auto* line = new SentenceLabel(sentence, this);
    line->setObjectName(QStringLiteral("heroSentence"));
    leading->addWidget(line);
    top->addLayout(leading, 1);
    top->addWidget(makeTrailing(totals, model_.index().scanning()), 0, Qt::AlignTop);
    stack->addLayout(top);

    auto* barColumn = new QVBoxLayout;
    barColumn->setSpacing(8);
    if (totals.recommended >= 1) {
        barColumn->addWidget(new AfterBracket(figures.total, figures.free, figures.recommended,
                                              toQString(bracketLabel(figures.after)), this));
    }
    auto* bar = new DiskBar(16, this);
    bar->setObjectName(QStringLiteral("heroDiskBar"));
    bar->setFigures(figures.total, figures.free, figures.recommended, figures.yourCall);
    barColumn->addWidget(bar);
    barColumn->addWidget(makeLegend(figures));
    if (figures.startUpLine) {
        auto* startUp =
            new TokenLabel(toQString(*figures.startUpLine), uiFont(12), Theme::inkTertiary, this);
        startUp->setObjectName(QStringLiteral("startUpVolume"));
        startUp->setWordWrap(true);
        barColumn->addWidget(startUp);
    }
    stack->addLayout(barColumn);
}

QWidget* DiskHero::makeTrailing(const app::CleanupTotals& totals, bool scanning) {
    auto* trailing = new QWidget(this);
    trailing->setObjectName(QStringLiteral("heroTrailing"));
    auto* column = new QVBoxLayout(trailing);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* scanLine = new QHBoxLayout;
    scanLine->setSpacing(10);
    scanLine->addStretch(1);
    const auto& overview = model_.index().overview();
    // Without an overview there is no scan time, and the text is left out, as it is during a scan.
    if (const auto scanned = lastScanText(overview ? overview->lastScan : std::nullopt, scanning,
                                          model_.clock().now())) {
        auto* when = new TokenLabel(toQString(*scanned), uiFont(12), Theme::inkTertiary, trailing);
        when->setObjectName(QStringLiteral("lastScan"));
        scanLine->addWidget(when);
    }
    // Shared by the link and the primary button. The link's rule hides it whenever the button
    // offers the scan, so at most one of them is present.
    const auto startScan = [this] { model_.index().startScan(ScanKind::fullHome); };
    if (const auto link = scanLinkLabel(totals, scanning)) {
        auto* button = new LinkButton(toQString(*link), uiFont(12.5, QFont::Medium), trailing);
        button->setObjectName(QStringLiteral("scanLink"));
        PointerOnHover::attach(*button);
        connect(button, &QAbstractButton::clicked, this, startScan);
        scanLine->addWidget(button);
    }
    column->addLayout(scanLine);

    // `none` leaves the column with the scan line alone, as during a first scan without
    // candidates.
    switch (heroAction(totals, scanning)) {
    case HeroAction::review: {
        auto* review = new KeycapButton(QString::fromUtf8(DiskHeroText::keycapGlyph),
                                        toQString(reviewLabel(totals.recommended)), trailing);
        review->setObjectName(QStringLiteral("reviewButton"));
        connect(review, &QAbstractButton::clicked, this, [this] {
            // Sets the tab before changing section; the `seeYourCall` button only changes section
            // and makes no choice of tab.
            model_.cleanup().showTab(0);
            model_.go(AppSection::cleanup);
        });
        column->addWidget(review, 0, Qt::AlignRight);
        auto* note = new TokenLabel(toQString(reviewNote(totals.recommendedCount)), uiFont(11.5),
                                    Theme::inkTertiary, trailing);
        note->setObjectName(QStringLiteral("reviewNote"));
        column->addWidget(note, 0, Qt::AlignRight);
        break;
    }
    case HeroAction::seeYourCall: {
        auto* see = new QuietButton(QString::fromUtf8(DiskHeroText::seeYourCall), trailing);
        see->setObjectName(QStringLiteral("yourCallButton"));
        connect(see, &QAbstractButton::clicked, this, [this] { model_.go(AppSection::cleanup); });
        column->addWidget(see, 0, Qt::AlignRight);
        break;
    }
    case HeroAction::scan: {
        auto* scan = new PrimaryButton(QString::fromUtf8(DiskHeroText::scanThisComputer), trailing);
        scan->setObjectName(QStringLiteral("scanButton"));
        connect(scan, &QAbstractButton::clicked, this, startScan);
        column->addWidget(scan, 0, Qt::AlignRight);
        break;
    }
    case HeroAction::none:
        break;
    }
    column->addStretch(1);
    return trailing;
}

QWidget* DiskHero::makeLegend(const DiskHeroFigures& figures) {
    auto* legend = new QWidget(this);
    legend->setObjectName(QStringLiteral("heroLegend"));
    auto* row = new QHBoxLayout(legend);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(18);
    row->addStretch(1);
    for (const LegendEntry& entry : heroLegend(figures)) {
        auto* item = new QWidget(legend);
        item->setObjectName(QStringLiteral("legendEntry"));
        // The name joins label and amount, so assistive technologies can read the entry as one
        // item though it is drawn with two labels.
        item->setAccessibleName(toQString(entry.label + " " + entry.bytes));
        auto* parts = new QHBoxLayout(item);
        parts->setContentsMargins(0, 0, 0, 0);
        parts->setSpacing(6);
        parts->addWidget(new LegendSwatchView(entry.swatch, item));
        parts->addWidget(
            new TokenLabel(toQString(entry.label), uiFont(12), Theme::inkSecondary, item));
        parts->addWidget(
            new TokenLabel(toQString(entry.bytes), uiFont(12, QFont::DemiBold), Theme::ink, item));
        item->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        row->addWidget(item);
    }
    return legend;
}

} // namespace orvane
