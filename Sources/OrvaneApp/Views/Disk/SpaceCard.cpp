/*
 * Shows how a volume's space is divided, as a stacked bar and a legend built from one set of
 * figures. The card computes the figures once, gives them to the bar, and reads them back from it
 * for the legend, so both agree on order, colours and whether there is a rest. Painting and
 * tooltips of the bar share one segment calculation, so a tooltip matches the segment under the
 * pointer. Only category entries react to clicks, which go to the callback given to the card.
 */
#include "OrvaneApp/Views/Disk/SpaceCard.hpp"

#include "OrvaneApp/Design/LayoutClearing.hpp"
#include "OrvaneApp/Design/PointerOnHover.hpp"
#include "OrvaneApp/Design/Theme.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupModel.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Model/Storage/HomeVolume.hpp"
#include "OrvaneApp/Views/Disk/CategoryText.hpp"
#include "OrvaneApp/Views/Disk/DiskText.hpp"
#include "OrvaneApp/Views/Disk/Swatch.hpp"
#include "OrvaneApp/Views/QtText.hpp"
#include "OrvaneCore/Text/Format.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>

namespace orvane {

using namespace design;

namespace {

constexpr double restOpacity = 0.55;
constexpr int legendColumns = 6;
constexpr int legendItemWidth = 118;
constexpr int legendSpacing = 12;

// The legend's entries in equal columns, as many as the card's width holds (six at most), so
// that a narrow window moves entries onto more rows instead of pushing them off the card.
class LegendGrid : public QWidget {
public:
    LegendGrid() : grid_(new QGridLayout(this)) {
        grid_->setContentsMargins(0, 0, 0, 0);
        grid_->setHorizontalSpacing(legendSpacing);
        grid_->setVerticalSpacing(legendSpacing);
    }

    // Adding an entry lays out all of them again with the current column count; that count changes
    // only on a resize and starts at six.
    void add(QWidget* item) {
        items_.push_back(item);
        place();
    }

    // The minimum is one column wide, whatever the grid holds now. The layout's own minimum would
    // cover all current columns and keep the card from getting narrow enough to drop one.
    QSize minimumSizeHint() const override {
        return {itemWidth(), QWidget::minimumSizeHint().height()};
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        // n columns need n widths and n - 1 gaps, so one gap is added to the width before
        // dividing. With entries of 118 and gaps of 12, a width of 508 gives 520 / 130 = 4
        // columns, while 500 gives 3. The clamp keeps at least one column, which also keeps the
        // divisions in place() valid.
        const int columns =
            std::clamp((width() + legendSpacing) / (itemWidth() + legendSpacing), 1, legendColumns);
        if (columns != columns_) {
            columns_ = columns;
            place();
        }
    }

private:
    // A column is as wide as the widest entry needs, so a long category name moves entries
    // onto more rows rather than being cut.
    int itemWidth() const {
        int widest = legendItemWidth;
        for (const QWidget* item : items_) {
            widest = std::max(widest, item->minimumSizeHint().width());
        }
        return widest;
    }

    void place() {
        // The widgets are kept and only taken out of the grid, since the same ones are added again
        // below.
        design::clearLayout(*grid_, design::RowWidgets::keep);
        // All six columns are visited, not just those in use, because a column that was dropped
        // would otherwise keep its stretch and go on taking width.
        for (int column = 0; column < legendColumns; ++column) {
            grid_->setColumnStretch(column, column < columns_ ? 1 : 0);
        }
        for (std::size_t at = 0; at < items_.size(); ++at) {
            const int index = static_cast<int>(at);
            // Entries fill row by row: with 3 columns, the entry at index 7 lands in row 2, column
            // 1.
            grid_->addWidget(items_[at], index / columns_, index % columns_,
                             Qt::AlignLeft | Qt::AlignTop);
        }
    }

    QGridLayout* grid_;
    std::vector<QWidget*> items_;
    int columns_ = legendColumns;
};

// The segments of the bar, left to right: one per shown category, then the rest.
struct Segment {
    QRectF rect;
    DynamicColour colour;
    double opacity = 1;
    QString tooltip;
};

// Takes the bar's rectangle as an argument so that painting and tooltip lookup get the same
// geometry. Free space has no segment.
std::vector<Segment> segments(const SpaceCardFigures& figures, const QRectF& bar) {
    std::vector<Segment> result;
    double x = bar.left();
    for (std::size_t i = 0; i < figures.shown.size(); ++i) {
        const auto& shown = figures.shown[i];
        const double width = spaceSegmentWidth(bar.width(), shown.bytes, figures.scale);
        result.push_back({QRectF(x, bar.top(), width, bar.height()),
                          Theme::series[i % Theme::series.size()], 1,
                          toQString(title(shown.category)) + QStringLiteral(": ") +
                              toQString(Format::bytes(shown.bytes))});
        // The width already lacks the 2 of the gap, so the step is the full proportional share: a
        // quarter of a 400 wide bar is drawn 98 wide and the next segment starts 100 further on. A
        // segment at the minimum width of 2 takes 4.
        x += width + 2;
    }
    // The legend uses the same test, so the rest appears in both or in neither. Its tooltip is
    // empty, which makes event() pass over it.
    if (figures.rest >= 1) {
        const double width = spaceSegmentWidth(bar.width(), figures.rest, figures.scale);
        result.push_back(
            {QRectF(x, bar.top(), width, bar.height()), Theme::seriesOther, restOpacity, {}});
    }
    return result;
}

} // namespace

SpaceBar::SpaceBar(SpaceCardFigures figures, QWidget* parent)
    : QWidget(parent), figures_(std::move(figures)) {
    setObjectName(QStringLiteral("spaceBar"));
    setFixedHeight(16);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMouseTracking(true);
}

void SpaceBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bar(rect());
    QPainterPath shape;
    // The inset is half the width of the 0.5 outline pen, so the outline stays inside the widget.
    shape.addRoundedRect(bar.adjusted(0.25, 0.25, -0.25, -0.25), 5, 5);
    painter.save();
    painter.setClipPath(shape);
    // The free space takes what is left: the whole bar behind the segments.
    painter.fillRect(bar, Theme::selection.resolve(*this));
    for (const auto& segment : segments(figures_, bar)) {
        painter.fillRect(segment.rect, withOpacity(segment.colour.resolve(*this), segment.opacity));
    }
    // Lifts the clip before the outline is drawn; the clip follows the same path and would cut off
    // the outer half of the stroke.
    painter.restore();
    painter.setPen(QPen(Theme::glassOutline.resolve(*this), 0.5));
    painter.drawPath(shape);
}

bool SpaceBar::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        for (const auto& segment : segments(figures_, QRectF(rect()))) {
            if (segment.rect.contains(help->pos()) && !segment.tooltip.isEmpty()) {
                QToolTip::showText(help->globalPos(), segment.tooltip, this);
                return true;
            }
        }
        // Over a gap, the rest or the free space, a tooltip left from another segment is hidden.
        // The event is ignored so that a parent may answer it, and true is returned so that
        // QWidget does not handle it as well.
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}

SpaceLegendItem::SpaceLegendItem(DynamicColour colour, const QString& title, std::int64_t bytes,
                                 std::int64_t canGo, bool outlined, QWidget* parent)
    : QAbstractButton(parent) {
    setText(title);
    setMinimumWidth(legendItemWidth);
    // Labels inside a button take its text role; these keep their own token colours.
    setForegroundRole(QPalette::WindowText);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(3);
    auto* head = new QHBoxLayout;
    head->setSpacing(6);
    head->addWidget(new Swatch(colour, 1, 2.5, outlined));
    head->addWidget(new TokenLabel(title, uiFont(12), Theme::inkSecondary));
    head->addStretch(1);
    stack->addLayout(head);
    auto* figure =
        new TokenLabel(toQString(Format::bytes(bytes)), uiFont(14.5, QFont::DemiBold), Theme::ink);
    figure->setContentsMargins(15, 0, 0, 0);
    stack->addWidget(figure);
    // The qualifier is needed because the member function of the same name hides the free one
    // inside this class.
    if (const auto text = orvane::canGoText(canGo)) {
        auto* can = new TokenLabel(toQString(*text), uiFont(11.5, QFont::Medium), Theme::signal);
        can->setObjectName(QStringLiteral("canGo"));
        can->setContentsMargins(15, 0, 0, 0);
        stack->addWidget(can);
    }
    // Lets clicks and hovering on the labels reach the button itself. This has to come after the
    // labels are in the button's layout, since findChildren sees only widgets that are already its
    // children.
    for (auto* child : findChildren<QWidget*>()) {
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    setAccessibleName(title + QStringLiteral(", ") + toQString(Format::bytes(bytes)));
}

// Reads the text back from the label, found by its object name; an entry built without that label
// gives an empty string.
QString SpaceLegendItem::canGoText() const {
    const auto* label = findChild<TokenLabel*>(QStringLiteral("canGo"));
    return label != nullptr ? label->text() : QString();
}

// The layout sets the size, widened to at least one legend column; the 0 leaves the height as it
// is.
QSize SpaceLegendItem::sizeHint() const {
    return layout()->sizeHint().expandedTo(QSize(legendItemWidth, 0));
}

// The callback must hold a function, because a click calls it without a check. Each category entry
// keeps its own copy.
SpaceCard::SpaceCard(AppModel& model, const StorageOverview& overview,
                     std::function<void(DataCategory)> open, QWidget* parent)
    : Card(QString::fromUtf8(DiskText::spaceTitle), 20, parent),
      bar_(new SpaceBar(spaceCardFigures(overview.categories, model.cleanup().visibleProposals(),
                                         homeVolume(model)))) {
    setObjectName(QStringLiteral("spaceCard"));
    const auto& figures = bar_->figures();
    QString scanned;
    // Without a last scan the label stays empty. The elapsed time is worked out once, so the text
    // does not advance while the card exists.
    if (overview.lastScan) {
        scanned = QString::fromUtf8(DiskText::scannedPrefix) +
                  toQString(relativeTime(model.clock().now().secondsSince(*overview.lastScan)));
    }
    auto* trailing = new TokenLabel(scanned, uiFont(12), Theme::inkTertiary);
    trailing->setObjectName(QStringLiteral("scanned"));
    setTrailing(trailing);

    auto& content = this->content();
    content.setSpacing(16);
    content.addWidget(bar_);

    auto* legendBox = new LegendGrid;
    const auto place = [legendBox](QWidget* item) { legendBox->add(item); };
    for (std::size_t i = 0; i < figures.shown.size(); ++i) {
        const auto& shown = figures.shown[i];
        const QString name = toQString(title(shown.category));
        // The colour index must be formed as in segments(), or the swatch would not match its part
        // of the bar.
        auto* item = new SpaceLegendItem(Theme::series[i % Theme::series.size()], name, shown.bytes,
                                         shown.canGo, false);
        item->setObjectName(QStringLiteral("legend-") + toQString(rawValue(shown.category)));
        item->setToolTip(QString::fromUtf8(DiskText::showWhatIsIn) + name);
        PointerOnHover::attach(*item);
        connect(item, &QAbstractButton::clicked, this,
                [open, category = shown.category] { open(category); });
        place(item);
        legend_.push_back(item);
    }
    if (figures.rest >= 1) {
        auto* item =
            new SpaceLegendItem(Theme::seriesOther, QString::fromUtf8(DiskText::everythingElse),
                                figures.rest, figures.restCanGo, false);
        item->setObjectName(QStringLiteral("legend-rest"));
        // This entry has no click handler, so it is kept out of keyboard focus, as is the one for
        // free space.
        item->setFocusPolicy(Qt::NoFocus);
        place(item);
        legend_.push_back(item);
    }
    auto* freeItem = new SpaceLegendItem(Theme::selection, QString::fromUtf8(DiskText::freeSpace),
                                         figures.free, 0, true);
    freeItem->setObjectName(QStringLiteral("legend-free"));
    freeItem->setFocusPolicy(Qt::NoFocus);
    place(freeItem);
    legend_.push_back(freeItem);
    content.addWidget(legendBox);

    if (const auto note = unreadableNote(overview.unreadableDirectories)) {
        auto* label = new TokenLabel(toQString(*note), uiFont(11), Theme::inkTertiary);
        label->setObjectName(QStringLiteral("unreadableNote"));
        label->setWordWrap(true);
        content.addWidget(label);
    }
    if (const auto note = snapshotsNote(overview.snapshots.snapshots.size())) {
        auto* label = new TokenLabel(toQString(*note), uiFont(11), Theme::inkTertiary);
        label->setObjectName(QStringLiteral("snapshotsNote"));
        label->setWordWrap(true);
        content.addWidget(label);
    }
}

} // namespace orvane
