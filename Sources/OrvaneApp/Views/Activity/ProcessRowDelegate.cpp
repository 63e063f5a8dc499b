/*
 * Draws the cells of the process table straight from the table model's rows. paint() sets up the
 * selection fill and the hairline, then hands the name and CPU cells to their own helpers, draws
 * the actions glyph itself and treats the remaining columns as right-aligned text. Colours are
 * resolved against the view's widget, which is therefore needed for any painting. Column widths
 * and the fixed row height come from the class's constants through columnWidth() and sizeHint().
 */
#include "OrvaneApp/Views/Activity/ProcessRowDelegate.hpp"

#include "OrvaneApp/Design/Badge.hpp"
#include "OrvaneApp/Design/SymbolCatalog.hpp"
#include "OrvaneApp/Design/Theme.hpp"
#include "OrvaneApp/Views/Activity/ProcessIcon.hpp"
#include "OrvaneApp/Views/Activity/ProcessRowText.hpp"
#include "OrvaneApp/Views/Activity/ProcessTableModel.hpp"
#include "OrvaneApp/Views/QtText.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace orvane {

using namespace design;

namespace {

constexpr double itemSpacing = 10;
constexpr double badgeSpacing = 6;
constexpr double barHeight = 3;
constexpr double barGap = 3;
constexpr double actionsGlyph = 16;

// Shared by the CPU cell and the plain figure columns, so that their numbers match in size. The
// CPU cell also measures with it, so the layout there follows a change of font.
QFont figureFont() {
    return uiFont(12);
}

void fillCapsule(QPainter& painter, const QRectF& bounds, const QColor& colour) {
    QPainterPath capsule;
    // Half the height as the radius makes the ends round: 1.5 for a bar 3 high.
    capsule.addRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
    painter.fillPath(capsule, colour);
}

// `badgeColour`: the accent, or on a selected row (which the view fills with the accent) the
// selection's text colour, so that the badges stay readable.
void paintNameCell(QPainter& painter, const QRectF& cell, const ProcessTableRow& row,
                   IconCache& icons, const QWidget& widget, const QColor& badgeColour) {
    double x = cell.left() + ProcessRowDelegate::sidePadding;
    // A root gets no indent and no extra gap. At depth 2 the indent is 28, so the icon starts 8 +
    // 28 + 10 = 46 from the cell's left edge; processIndent stops growing at depth 8.
    if (const double indent = processIndent(row.depth); indent > 0) {
        x += indent + itemSpacing;
    }
    const double side = ProcessIcon::side;
    ProcessIcon::paint(painter, QRectF(x, cell.center().y() - side / 2, side, side), row.sample,
                       icons, widget);
    x += side + itemSpacing;

    std::vector<QString> badges;
    if (row.policy) {
        badges.push_back(toQString(policyBadgeText(*row.policy)));
    }
    if (row.limited) {
        badges.push_back(QString::fromUtf8(ProcessRowText::cpuLimitBadge));
    }
    double badgesWidth = 0;
    for (const auto& badge : badges) {
        // Each badge counts with the gap before it, matching how the drawing loop below advances.
        badgesWidth += badgeSpacing + Badge::sizeFor(badge).width();
    }

    const QFont titleFont = uiFont(12.5, QFont::Medium);
    const QFont subtitleFont = uiFont(11);
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF subtitleMetrics(subtitleFont);
    const auto subtitle = processSubtitle(row.sample);
    // The title and the optional subtitle, 1 apart, are centred as one block, so a row without a
    // subtitle has its name in the middle.
    const double height = titleMetrics.height() + (subtitle ? 1 + subtitleMetrics.height() : 0);
    const double top = cell.center().y() - height / 2;
    const double right = cell.right();

    // The name gives way to the badges: it is shortened to what they leave over. The lower bound
    // of 0 keeps a narrow column from asking for a negative width.
    const QString name =
        titleMetrics.elidedText(QString::fromStdString(row.sample.name), Qt::ElideRight,
                                std::max(0.0, right - x - badgesWidth));
    painter.setFont(titleFont);
    painter.setPen(Theme::ink.resolve(widget));
    const QRectF titleLine(x, top, right - x, titleMetrics.height());
    painter.drawText(titleLine, Qt::AlignLeft | Qt::AlignVCenter, name);
    // Measured from the shortened name, so the badges follow the visible text and not the column's
    // right edge.
    double badgeX = x + titleMetrics.horizontalAdvance(name);
    for (const auto& badge : badges) {
        const QSizeF size = Badge::sizeFor(badge);
        badgeX += badgeSpacing;
        Badge::paint(painter,
                     QRectF(QPointF(badgeX, titleLine.center().y() - size.height() / 2), size),
                     badge, badgeColour);
        badgeX += size.width();
    }
    if (subtitle) {
        painter.setFont(subtitleFont);
        painter.setPen(Theme::inkTertiary.resolve(widget));
        const QRectF line(x, titleLine.bottom() + 1, right - x, subtitleMetrics.height());
        painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                         subtitleMetrics.elidedText(QString::fromStdString(*subtitle),
                                                    Qt::ElideRight, line.width()));
    }
}

void paintCPUCell(QPainter& painter, const QRectF& cell, const ProcessTableRow& row,
                  std::int64_t cores, const QWidget& widget) {
    const QFontMetricsF metrics(figureFont());
    // Empty for a missing reading or one below 1%, and then the figure alone is centred. The
    // length is the share of all cores: 400% on 8 cores fills half the track, while the warning
    // colour starts at 100%, one full core.
    const auto bar = processLoadBar(row.sample.cpuPercent, cores);
    const double height = metrics.height() + (bar ? barGap + barHeight : 0);
    const QRectF text(cell.left(), cell.center().y() - height / 2, cell.width(), metrics.height());
    painter.setFont(figureFont());
    painter.setPen(Theme::ink.resolve(widget));
    painter.drawText(text, Qt::AlignRight | Qt::AlignVCenter,
                     QString::fromStdString(processCPUText(row.sample.cpuPercent)));
    if (!bar) {
        return;
    }
    // Saved only after the early return, so that each save has its restore. It keeps antialiasing,
    // which the thin rounded bars need, from outlasting them.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(cell.right() - processLoadBarLength, text.bottom() + barGap,
                       processLoadBarLength, barHeight);
    // The track goes first, as the load is painted over its left end.
    fillCapsule(painter, track, Theme::well.resolve(widget));
    fillCapsule(painter, QRectF(track.topLeft(), QSizeF(bar->width, barHeight)),
                (bar->warns ? Theme::warn : Theme::signal).resolve(widget));
    painter.restore();
}

} // namespace

int ProcessRowDelegate::columnWidth(int column) {
    switch (column) {
    case ProcessTableModel::cpu:
        return cpuWidth;
    case ProcessTableModel::memory:
        return memoryWidth;
    case ProcessTableModel::energy:
        return energyWidth;
    case ProcessTableModel::disk:
        return diskWidth;
    case ProcessTableModel::network:
        return networkWidth;
    case ProcessTableModel::actions:
        // 36 + 8 = 44, the extra 8 being the row's right padding.
        return actionsWidth + sidePadding;
    default:
        // The name column has no fixed width and ends up here.
        return 0;
    }
}

// Holds the cache by reference, so the cache must outlive the delegate.
ProcessRowDelegate::ProcessRowDelegate(IconCache& icons, QObject* parent)
    : QStyledItemDelegate(parent), icons_(icons) {}

void ProcessRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    // The view has to use ProcessTableModel directly: with a proxy model in between the cast gives
    // null and nothing is painted.
    const auto* model = qobject_cast<const ProcessTableModel*>(index.model());
    if (!model || !option.widget) {
        return;
    }
    const QWidget& widget = *option.widget;
    const auto& row = model->row(index.row());
    const QRectF cell(option.rect);
    // The view passes the same painter on to other cells, so pen, font and the rest are put back
    // at the end. The switch must therefore leave by break, not by return.
    painter->save();
    if (option.state.testFlag(QStyle::State_Selected)) {
        // Painted before the contents, which would otherwise be covered.
        painter->fillRect(cell, Theme::signalSoft.resolve(widget));
    }
    painter->fillRect(QRectF(cell.left(), cell.bottom(), cell.width(), 1),
                      Theme::hairline.resolve(widget));
    switch (index.column()) {
    case ProcessTableModel::name:
        paintNameCell(*painter, cell, row, icons_, widget,
                      option.state.testFlag(QStyle::State_Selected)
                          ? option.palette.color(QPalette::HighlightedText)
                          : Theme::signal.resolve(widget));
        break;
    case ProcessTableModel::cpu:
        paintCPUCell(*painter, cell, row, model->cores(), widget);
        break;
    case ProcessTableModel::actions: {
        const QRectF glyph(0, 0, actionsGlyph, actionsGlyph);
        // Leaves out the right padding that the column's width includes, so the 16-wide glyph is
        // centred in 36 and starts 10 from the cell's left.
        const QRectF slot(cell.left(), cell.top(), actionsWidth, cell.height());
        SymbolCatalog::paint(*painter, glyph.translated(slot.center() - glyph.center()),
                             u"ellipsis.circle", Theme::inkSecondary.resolve(widget));
        break;
    }
    default:
        // Memory, energy, disk and network: the model supplies the finished text, while the CPU
        // cell formats its own from the sample.
        painter->setFont(figureFont());
        painter->setPen(Theme::inkSecondary.resolve(widget));
        painter->drawText(cell, Qt::AlignRight | Qt::AlignVCenter,
                          index.data(Qt::DisplayRole).toString());
        break;
    }
    painter->restore();
}

QSize ProcessRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    // The height is the same with or without a subtitle, so rows do not change height as the
    // samples change.
    return {columnWidth(index.column()), rowHeight};
}

} // namespace orvane
