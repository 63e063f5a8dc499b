#include "OrvaneApp/Design/ChartEmptyNotice.hpp"

#include "OrvaneApp/Design/Theme.hpp"

#include <QLabel>
#include <QVBoxLayout>

namespace orvane::design {

QWidget* makeChartEmptyNotice(QWidget* parent) {
    auto* notice = new QWidget(parent);
    notice->setObjectName(QStringLiteral("emptyNotice"));
    auto* layout = new QVBoxLayout(notice);
    auto* title = new QLabel(QString::fromUtf8(chartEmptyTitle), notice);
    title->setFont(tokenFont(FontToken::panelTitle));
    auto* message = new QLabel(QString::fromUtf8(chartEmptyMessage), notice);
    message->setFont(tokenFont(FontToken::body13));
    message->setWordWrap(true);
    layout->addWidget(title);
    layout->addWidget(message);
    layout->addStretch();
    return notice;
}

} // namespace orvane::design
