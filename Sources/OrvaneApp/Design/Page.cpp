#include "OrvaneApp/Design/Page.hpp"

#include "OrvaneApp/Design/Internal/BandedScrollBarStyle.hpp"

#include <QHBoxLayout>
#include <QScrollBar>
#include <QVBoxLayout>

namespace orvane::design {

namespace {

// The scrolled content. With wrapped text its height is what its width needs: the scroll area
// then asks for the height at the page's width, while the minimum Qt estimates for wrapped
// labels is for a much narrower column and would make the page scroll past its end.
class PageContent : public QWidget {
public:
    QSize minimumSizeHint() const override {
        const QSize estimate = QWidget::minimumSizeHint();
        return hasHeightForWidth() ? QSize(estimate.width(), 0) : estimate;
    }
};

} // namespace

Page::Page(QWidget* parent)
    : QScrollArea(parent), column_(new QWidget), sections_(new QVBoxLayout(column_)) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The bar is as tall as the window and repaints with every scroll.
    detail::paintScrollBarInBands(*verticalScrollBar());
    setWidgetResizable(true);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);

    auto* content = new PageContent;
    content->setAutoFillBackground(false);
    auto* centring = new QHBoxLayout(content);
    centring->setContentsMargins(0, 0, 0, 0);
    centring->setSpacing(0);
    centring->addStretch(0);
    column_->setObjectName(QStringLiteral("pageColumn"));
    column_->setMaximumWidth(columnWidth);
    column_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    centring->addWidget(column_, 1, Qt::AlignTop);
    centring->addStretch(0);

    sections_->setContentsMargins(40, 34, 40, 44);
    sections_->setSpacing(sectionSpacing);
    sections_->setAlignment(Qt::AlignTop);
    setWidget(content);
    content->setAutoFillBackground(false);
}

} // namespace orvane::design
