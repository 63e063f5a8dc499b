/*
 * Lays items out as a treemap and answers the pointer over it. New items are sorted, then the
 * layout turns their sizes into tiles, each referring to its item by position in the sorted list;
 * a resize runs the same layout again. Painting, hover, click and help text all work from those
 * stored tiles. Because tiles hold positions, the sorted list must not change without a relayout
 * following it. The hover is held as an item id instead, so it survives a new order.
 */
#include "OrvaneApp/Design/TreemapView.hpp"

#include "OrvaneApp/Design/Math/TreemapLayout.hpp"
#include "OrvaneCore/Text/Format.hpp"

#include <QEvent>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <algorithm>

namespace orvane::design {
namespace {

// Taken from every side of a frame, so two touching frames leave a gap of 2 between their tiles.
constexpr double tileInset = 1;
constexpr double tileRadius = 3;
constexpr double backgroundRadius = 10;
constexpr double labelMinWidth = 64;
constexpr double labelMinHeight = 30;
constexpr double labelPadding = 5;

QString bytesText(std::int64_t bytes) {
    return QString::fromStdString(Format::bytes(std::max<std::int64_t>(bytes, 0)));
}

} // namespace

TreemapView::TreemapView(QWidget* parent) : QWidget(parent) {
    // Without tracking, Qt sends moves only while a button is held, and the hover would not follow
    // a free pointer.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void TreemapView::setItems(std::vector<TreemapItem> items) {
    std::stable_sort(items.begin(), items.end(),
                     [](const TreemapItem& a, const TreemapItem& b) { return a.bytes > b.bytes; });
    sorted_ = std::move(items);
    relayout();
}

QString TreemapView::helpText(const TreemapItem& item) {
    return item.name + QStringLiteral(" \u2014 ") + bytesText(item.bytes);
}

QString TreemapView::accessibleText(const TreemapItem& item) {
    return item.name + QStringLiteral(", ") + bytesText(item.bytes);
}

void TreemapView::relayout() {
    std::vector<double> weights;
    weights.reserve(sorted_.size());
    for (const TreemapItem& item : sorted_) {
        weights.push_back(static_cast<double>(item.bytes));
    }
    tiles_.clear();
    const QRectF bounds(0, 0, width(), height());
    for (const TreemapRect& rect : TreemapLayout::layout(weights, bounds)) {
        // A frame 3 wide leaves an inset of 1 and gets no tile; one 66 wide leaves 64, which is
        // not above the label minimum, so its tile goes without text.
        const QRectF inset = rect.frame.adjusted(tileInset, tileInset, -tileInset, -tileInset);
        // Tiles too small to show are not made at all.
        if (inset.width() <= 1 || inset.height() <= 1) {
            continue;
        }
        tiles_.push_back({static_cast<std::size_t>(rect.index), inset,
                          inset.width() > labelMinWidth && inset.height() > labelMinHeight});
    }
    // Runs after the tiles are rebuilt: the hovered item may be gone, or its tile may have become
    // too small to exist, and the hover must not name an item without a tile.
    if (hovered_ && std::none_of(tiles_.begin(), tiles_.end(), [&](const Tile& tile) {
            return sorted_[tile.item].id == *hovered_;
        })) {
        hovered_.reset();
    }
    update();
}

const TreemapView::Tile* TreemapView::tileAt(QPointF point) const {
    for (const Tile& tile : tiles_) {
        if (tile.rect.contains(point)) {
            return &tile;
        }
    }
    return nullptr;
}

void TreemapView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void TreemapView::setHovered(std::optional<QString> id) {
    // Each mouse move ends up here, so moving within one tile must not cause a repaint.
    if (id == hovered_) {
        return;
    }
    hovered_ = std::move(id);
    if (hovered_) {
        setCursor(Qt::PointingHandCursor);
    } else {
        unsetCursor();
    }
    update();
}

void TreemapView::mouseMoveEvent(QMouseEvent* event) {
    // The pointer leaves one tile and enters the next; in the gap between them it is over none.
    const Tile* tile = tileAt(event->position());
    setHovered(tile ? std::optional(sorted_[tile->item].id) : std::nullopt);
}

void TreemapView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    setHovered(std::nullopt);
}

void TreemapView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    if (const Tile* tile = tileAt(event->position())) {
        emit selected(sorted_[tile->item]);
    }
}

bool TreemapView::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        if (const Tile* tile = tileAt(help->pos())) {
            // Given the tile's rectangle, Qt hides the text once the pointer leaves that tile.
            QToolTip::showText(help->globalPos(), helpText(sorted_[tile->item]), this,
                               tile->rect.toAlignedRect());
        } else {
            QToolTip::hideText();
            // Ignored, the request goes on to the parent widget, which may have a help text of its
            // own.
            event->ignore();
        }
        return true;
    }
    return QWidget::event(event);
}

void TreemapView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath background;
    background.addRoundedRect(QRectF(rect()), backgroundRadius, backgroundRadius);
    painter.fillPath(background, Theme::well.resolve(*this));
    // Cuts the tiles in the corners to the rounded background.
    painter.setClipPath(background);

    const QFont nameFont = uiFont(11, QFont::DemiBold);
    const QFont sizeFont = uiFont(10);
    const QFontMetricsF nameMetrics(nameFont);
    const QFontMetricsF sizeMetrics(sizeFont);
    const QColor labelColour = withOpacity(Qt::black, 0.82);
    painter.setPen(Qt::NoPen);
    for (const Tile& tile : tiles_) {
        const TreemapItem& item = sorted_[tile.item];
        const bool hovered = hovered_ && *hovered_ == item.id;
        painter.setBrush(withOpacity(item.colour.resolve(*this), hovered ? 0.95 : 0.72));
        painter.drawRoundedRect(tile.rect, tileRadius, tileRadius);
        if (!tile.labelled) {
            continue;
        }
        const QRectF text =
            tile.rect.adjusted(labelPadding, labelPadding, -labelPadding, -labelPadding);
        painter.save();
        // Intersecting keeps the rounded background clip in force. The size text is not elided, so
        // this clip is what stops it at the tile's edge.
        painter.setClipRect(tile.rect, Qt::IntersectClip);
        painter.setPen(labelColour);
        painter.setFont(nameFont);
        // Text drawn at a point sits with its baseline there, so the ascent is added to get down
        // from the top edge.
        painter.drawText(QPointF(text.left(), text.top() + nameMetrics.ascent()),
                         nameMetrics.elidedText(item.name, Qt::ElideRight, text.width()));
        painter.setFont(sizeFont);
        painter.setPen(withOpacity(labelColour, 0.85));
        painter.drawText(
            QPointF(text.left(), text.top() + nameMetrics.height() + 1 + sizeMetrics.ascent()),
            bytesText(item.bytes));
        painter.restore();
        painter.setPen(Qt::NoPen);
    }
}

} // namespace orvane::design
