#pragma once
// How a set of items shares space: one tile per item, its area proportional to its size, the
// largest first, with a hover highlight, a click that selects the item, a help text and an
// accessibility label. The layout is recomputed when the items or the size change, never on a
// hover.

#include "OrvaneApp/Design/TreemapItem.hpp"

#include <QRectF>
#include <QWidget>
#include <optional>
#include <vector>

namespace orvane::design {

class TreemapView : public QWidget {
    Q_OBJECT

public:
    struct Tile {
        // Position in `sortedItems()`.
        std::size_t item = 0;
        // The layout frame inset by 1 point on every side.
        QRectF rect;
        bool labelled = false;
    };

    explicit TreemapView(QWidget* parent = nullptr);

    void setItems(std::vector<TreemapItem> items);
    // The items by size, largest first; equal sizes keep their order.
    const std::vector<TreemapItem>& sortedItems() const { return sorted_; }
    const std::vector<Tile>& tiles() const { return tiles_; }
    // The tile under `point`, if any.
    const Tile* tileAt(QPointF point) const;
    const std::optional<QString>& hoveredId() const { return hovered_; }

    // "name — 1.2 GB" and "name, 1.2 GB".
    static QString helpText(const TreemapItem& item);
    static QString accessibleText(const TreemapItem& item);

    QSize sizeHint() const override { return {480, 320}; }

signals:
    void selected(const orvane::design::TreemapItem& item);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void relayout();
    void setHovered(std::optional<QString> id);

    std::vector<TreemapItem> sorted_;
    std::vector<Tile> tiles_;
    std::optional<QString> hovered_;
};

} // namespace orvane::design
