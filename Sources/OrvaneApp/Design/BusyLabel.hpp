#pragma once
// A small spinning indicator with a short accent-coloured text, shown in place of a button or a
// value while work runs. The text is never truncated or wrapped; the row is one element for
// assistive technologies.

#include <QWidget>

namespace orvane::design {

class Spinner;

class BusyLabel : public QWidget {
    Q_OBJECT

public:
    explicit BusyLabel(QString text, QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString text_;
    Spinner* spinner_;
};

} // namespace orvane::design
