/*
 * Leaves the wrapping to FlowArrangement and carries its results over to Qt's layout calls. Sizes
 * are gathered and arranged anew on each query, with nothing cached. heightForWidth and
 * setGeometry use the same inner width and spacings, so the height reported fits the lines then
 * placed.
 */
#include "OrvaneApp/Design/FlowLayout.hpp"

#include "OrvaneApp/Design/Math/FlowArrangement.hpp"

#include <cmath>

namespace orvane::design {

FlowLayout::FlowLayout(double spacing, double lineSpacing, QWidget* parent)
    : QLayout(parent), spacing_(spacing), lineSpacing_(lineSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
    // The layout owns its items, and takeAt returning null ends the loop.
    while (QLayoutItem* item = takeAt(0)) {
        delete item;
    }
}

void FlowLayout::addItem(QLayoutItem* item) {
    items_.push_back(item);
}

int FlowLayout::count() const {
    return static_cast<int>(items_.size());
}

QLayoutItem* FlowLayout::itemAt(int index) const {
    return index >= 0 && index < count() ? items_[static_cast<std::size_t>(index)] : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
    if (index < 0 || index >= count()) {
        return nullptr;
    }
    QLayoutItem* item = items_[static_cast<std::size_t>(index)];
    items_.erase(items_.begin() + index);
    return item;
}

std::vector<QSizeF> FlowLayout::childSizes() const {
    std::vector<QSizeF> sizes;
    sizes.reserve(items_.size());
    for (const QLayoutItem* item : items_) {
        // An empty item, such as a hidden widget, gets an invalid size instead of being left out,
        // so that sizes, points and items keep matching by index.
        sizes.emplace_back(item->isEmpty() ? QSize() : item->sizeHint());
    }
    return sizes;
}

QSize FlowLayout::marginsSize() const {
    const QMargins margins = contentsMargins();
    return {margins.left() + margins.right(), margins.top() + margins.bottom()};
}

int FlowLayout::heightForWidth(int width) const {
    const auto sizes = childSizes();
    const int inner = width - marginsSize().width();
    // Rounded up so that a fractional height is not cut: 40.2 with margins of 5 above and below
    // gives 41 + 10 = 51.
    return static_cast<int>(std::ceil(
               FlowArrangement::arrange(sizes, inner, spacing_, lineSpacing_).size.height())) +
           marginsSize().height();
}

QSize FlowLayout::sizeHint() const {
    const auto sizes = childSizes();
    return FlowArrangement::arrange(sizes, std::nullopt, spacing_, lineSpacing_).size.toSize() +
           marginsSize();
}

QSize FlowLayout::minimumSize() const {
    QSize widest;
    // Width and height grow separately: children of 80 by 20 and 30 by 24 give 80 by 24.
    for (const QSizeF& size : childSizes()) {
        widest = widest.expandedTo(size.toSize());
    }
    return widest + marginsSize();
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const QRect inner = rect.marginsRemoved(contentsMargins());
    const auto sizes = childSizes();
    const auto arrangement = FlowArrangement::arrange(sizes, inner.width(), spacing_, lineSpacing_);
    for (std::size_t index = 0; index < items_.size(); ++index) {
        // Points are relative to the area inside the margins, so its corner is added.
        const QPointF point = arrangement.points[index] + QPointF(inner.topLeft());
        items_[index]->setGeometry(QRect(point.toPoint(), sizes[index].toSize()));
    }
}

} // namespace orvane::design
