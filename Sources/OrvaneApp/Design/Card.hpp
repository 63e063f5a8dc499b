#pragma once
// A glass card that takes the whole width it is offered: an optional heading row (a title at
// the left, an optional trailing widget pushed to the right) above the card's content, all
// inset by the card's padding. Without title and trailing widget there is no heading row and
// the content starts right at the top padding.

#include "OrvaneApp/Design/GlassSurface.hpp"

#include <QString>
#include <optional>

class QHBoxLayout;
class QVBoxLayout;

namespace orvane::design {

class TokenLabel;

class Card : public GlassSurface {
    Q_OBJECT

public:
    static constexpr double radius = 18;
    static constexpr double headingSpacing = 16;

    explicit Card(std::optional<QString> title = std::nullopt, double padding = 20,
                  QWidget* parent = nullptr);

    // Shown at the right end of the heading row; the card takes ownership.
    void setTrailing(QWidget* trailing);

    // Where the card's content goes (top aligned, leading).
    QVBoxLayout& content() { return *content_; }

    // The title label, or null without a title.
    TokenLabel* titleLabel() const { return title_; }
    // The heading row, or null while the card has none.
    QWidget* headingRow() const { return heading_; }

    // Never taller than its content asks, but wrapped text needs more lines where the card is
    // narrower than it would like: the height it prefers is the larger of the two at its width.
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void ensureHeading();

    double padding_;
    QVBoxLayout* outer_;
    QVBoxLayout* content_;
    QWidget* heading_ = nullptr;
    QHBoxLayout* headingLayout_ = nullptr;
    TokenLabel* title_ = nullptr;
};

} // namespace orvane::design
