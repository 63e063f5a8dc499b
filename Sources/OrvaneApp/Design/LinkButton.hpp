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
    QSize minimumSizeHint() const override;
    // A link that may be narrower than its text, which then ends in an ellipsis and shows
    // whole in its tooltip (a folder in a path trail).
    void setElidable(bool elidable);
    // The text as drawn at the present width: whole, or shortened to end in an ellipsis.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool elidable_ = false;
};

} // namespace orvane::design
