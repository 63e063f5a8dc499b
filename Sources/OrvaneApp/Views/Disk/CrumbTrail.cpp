#include "OrvaneApp/Views/Disk/CrumbTrail.hpp"

#include "OrvaneApp/Views/Disk/CrumbTrailRules.hpp"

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
    // The roots link and the current folder (its chevron and link, at its shortest) always
    // show.
    int width = widgets.front()->minimumSizeHint().width();
    if (widgets.size() >= 3) {
        width += 2 * row_->spacing() + widgets[widgets.size() - 2]->minimumSizeHint().width() +
                 widgets.back()->minimumSizeHint().width();
    }
    return {width, QWidget::minimumSizeHint().height()};
}

void CrumbTrail::fold() {
    const auto widgets = parts(*row_);
    if (widgets.empty()) {
        return;
    }
    CrumbWidths widths{widgets.front()->sizeHint().width(), 0, row_->spacing(), {}};
    for (std::size_t at = 1; at + 1 < widgets.size(); at += 2) {
        widths.chevron = widgets[at]->sizeHint().width();
        widths.folders.push_back(
            {widgets[at + 1]->sizeHint().width(), widgets[at + 1]->minimumSizeHint().width()});
    }
    const auto fits = fitCrumbs(widths, width());
    for (std::size_t folder = 0; folder < fits.size(); ++folder) {
        QWidget* chevron = widgets[1 + 2 * folder];
        QWidget* link = widgets[2 + 2 * folder];
        chevron->setVisible(fits[folder].shown);
        link->setVisible(fits[folder].shown);
        link->setMaximumWidth(fits[folder].width.value_or(QWIDGETSIZE_MAX));
    }
}

void CrumbTrail::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fold();
}

} // namespace orvane
