#pragma once
// A small section label inside a card, set exactly as given (no change of case).

#include "OrvaneApp/Design/HeadingAccessibility.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"

namespace orvane::design {

class Eyebrow : public TokenLabel {
    Q_OBJECT

public:
    explicit Eyebrow(const QString& text, QWidget* parent = nullptr)
        : TokenLabel(text, tokenFont(FontToken::eyebrow), Theme::inkSecondary, parent) {
        markAsHeading(*this);
    }
};

} // namespace orvane::design
