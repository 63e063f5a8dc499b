#include "OrvaneApp/Views/Disk/CrumbTrail.hpp"

#include <QHBoxLayout>

namespace orvane {

namespace {

// The trail's widgets in order: the roots link, then a chevron and a link per folder.
std::vector<QWidget*> parts(const QHBoxLayout& row) {
    std::vector<QWidget*> widgets;
    for (int at = 0; at < row.count(); ++at) {
        if (QWidget* widget = row.itemAt(at)->widget()) {
            widgets.push_back(widget);
        }
    }
    return widgets;
}

int widthOf(const std::vector<QWidget*>& widgets, std::size_t from, int spacing) {
    int width = 0;
    for (std::size_t at = from; at < widgets.size(); ++at) {
        width += widgets[at]->minimumSizeHint().width() + (width > 0 ? spacing : 0);
    }
    return width;
}

} // namespace

CrumbTrail::CrumbTrail(QWidget* parent) : QWidget(parent), row_(new QHBoxLayout(this)) {
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(4);
}

QSize CrumbTrail::minimumSizeHint() const {
    const auto widgets = parts(*row_);
    if (widgets.empty()) {
        return QWidget::minimumSizeHint();
    }
    // The roots link and the current folder (its chevron and link) always show.
    int width = widgets.front()->minimumSizeHint().width();
    if (widgets.size() >= 3) {
        width += widthOf(widgets, widgets.size() - 2, row_->spacing()) + row_->spacing();
    }
    return {width, QWidget::minimumSizeHint().height()};
}

void CrumbTrail::fold() {
    const auto widgets = parts(*row_);
    if (widgets.empty()) {
        return;
    }
    const int spacing = row_->spacing();
    const int roots = widgets.front()->minimumSizeHint().width();
    // Fold a chevron and its folder at a time, nearest the root first, until the rest fits.
    std::size_t first = 1;
    while (first + 2 < widgets.size() &&
           roots + spacing + widthOf(widgets, first, spacing) > width()) {
        first += 2;
    }
    for (std::size_t at = 1; at < widgets.size(); ++at) {
        widgets[at]->setVisible(at >= first);
    }
}

void CrumbTrail::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fold();
}

} // namespace orvane
