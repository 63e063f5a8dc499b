#pragma once
// The capsule search box of list screens: a magnifier, a plain text field with a prompt, and a
// clear button while the text is not empty. The query is the screen's: it listens to
// `textChanged` (and usually filters with `ListSearch::matches`).

#include <QWidget>

class QAbstractButton;
class QLineEdit;

namespace orvane::design {

class SearchField : public QWidget {
    Q_OBJECT

public:
    SearchField(const QString& prompt, double width, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    QLineEdit* lineEdit() const { return edit_; }
    QAbstractButton* clearButton() const { return clear_; }

signals:
    void textChanged(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLineEdit* edit_;
    QAbstractButton* clear_;
};

} // namespace orvane::design
