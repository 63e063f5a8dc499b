#pragma once
// A push button drawn in one of the two button styles: a one-line label (text, a symbol, or a
// symbol and text) on a capsule that is also its hit area. It shows the pointing hand while
// enabled and hovered; the keyboard focus, when reached by the keyboard, draws a ring inside
// the capsule. Neither style animates or changes its look on hover.

#include "OrvaneApp/Design/ButtonStyle.hpp"

#include <QAbstractButton>

namespace orvane::design {

class StyledButton : public QAbstractButton {
    Q_OBJECT

public:
    StyledButton(ButtonStyle style, const QString& text, QWidget* parent = nullptr);

    ButtonStyle style() const { return style_; }
    ButtonSize buttonSize() const { return size_; }
    void setButtonSize(ButtonSize size);

    // A symbol of the SymbolCatalog before the text (or alone, when the text is empty).
    void setSymbol(const QString& symbol);
    const QString& symbol() const { return symbol_; }

    ButtonLook look() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;
    // The ring shows while the button holds a focus the keyboard moved.
    virtual bool showsFocusRing() const;
    void setTint(const DynamicColour& tint);

private:
    QFont labelFont() const;
    QSizeF labelSize() const;

    ButtonStyle style_;
    ButtonSize size_ = ButtonSize::regular;
    QString symbol_;
    std::optional<DynamicColour> tint_;
};

// The main action of a view.
class PrimaryButton : public StyledButton {
    Q_OBJECT

public:
    explicit PrimaryButton(const QString& text, QWidget* parent = nullptr)
        : StyledButton(ButtonStyle::primary, text, parent) {}
};

// Every other action.
class QuietButton : public StyledButton {
    Q_OBJECT

public:
    explicit QuietButton(const QString& text, QWidget* parent = nullptr)
        : StyledButton(ButtonStyle::quiet, text, parent) {}

    // The label's colour while enabled, for an action the screen marks (`Theme::bad` for one
    // that destroys).
    using StyledButton::setTint;
};

} // namespace orvane::design
