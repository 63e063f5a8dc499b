#pragma once
// The small blocks the onboarding steps are made of: the heading that opens every step, an
// explained point with its symbol, a numbered instruction, a card without title, and the
// symbol of a support level.

#include "OrvaneApp/Design/Theme.hpp"
#include "OrvaneApp/Views/Onboarding/OnboardingText.hpp"

#include <QString>

class QWidget;

namespace orvane {

namespace design {
class Card;
}

namespace OnboardingBlocks {

// Title at 22 points semibold over its text at 13 points, wrapping.
QWidget* heading(const char* title, const QString& text);
// Symbol at the left, title and text beside it; spoken as one element.
QWidget* point(const OnboardingText::Point& point);
// The number in the accent colour, then the text shown literally.
QWidget* instruction(int number, const char* text);
// A card without title or trailing view, padded by 22.
design::Card* card();
design::DynamicColour toneColour(OnboardingText::LevelTone tone);

} // namespace OnboardingBlocks

} // namespace orvane
