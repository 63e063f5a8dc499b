#pragma once
// A button drawn as a link: its text alone, in the accent colour, with the pointing hand while
// enabled.

#include <QAbstractButton>
#include <QFont>

namespace orvane::design {

class LinkButton : public QAbstractButton {
    Q_OBJECT

public:
    LinkButton(const QString& text, const QFont& font, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace orvane::design
