#pragma once
// A label whose text colour is a token, resolved again whenever the appearance of its palette
// changes, and whose font is given once.

#include "OrvaneApp/Design/Theme.hpp"

#include <QLabel>

namespace orvane::design {

class TokenLabel : public QLabel {
    Q_OBJECT

public:
    TokenLabel(const QString& text, const QFont& font, DynamicColour colour,
               QWidget* parent = nullptr);

    DynamicColour colourToken() const { return colour_; }
    void setColourToken(DynamicColour colour);

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyColour();

    DynamicColour colour_;
    bool applying_ = false;
};

} // namespace orvane::design
