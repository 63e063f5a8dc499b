/*
 * Builds the notice a chart shows without samples from the shared title and message, and names the
 * widget so that it can be found by object name.
 */
#include "OrvaneApp/Design/ChartEmptyNotice.hpp"

#include "OrvaneApp/Design/NoticeView.hpp"

namespace orvane::design {

QWidget* makeChartEmptyNotice(QWidget* parent) {
    NoticeView::Content content;
    content.kind = NoticeKind::empty;
    content.title = QString::fromUtf8(chartEmptyTitle);
    content.message = QString::fromUtf8(chartEmptyMessage);
    auto* notice = new NoticeView(std::move(content), parent);
    notice->setObjectName(QStringLiteral("emptyNotice"));
    return notice;
}

} // namespace orvane::design
