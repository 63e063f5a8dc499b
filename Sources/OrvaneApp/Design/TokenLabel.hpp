#pragma once
// A label whose text colour is a token, resolved again whenever the appearance of its palette
// changes, and whose font is given once. A wrapped label lays its text out once per width and
// text: layouts ask the height of each width many times over, and each answer would otherwise
// shape the whole text again.

#include "OrvaneApp/Design/Theme.hpp"

#include <QLabel>
#include <array>

namespace orvane::design {

class TokenLabel : public QLabel {
    Q_OBJECT

public:
    TokenLabel(const QString& text, const QFont& font, DynamicColour colour,
               QWidget* parent = nullptr);

    DynamicColour colourToken() const { return colour_; }
    void setColourToken(DynamicColour colour);

    int heightForWidth(int width) const override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyColour();

    // What a height depends on besides the width; the heights are kept while it is the same.
    struct LayoutInputs {
        QString text;
        QFont font;
        QMargins margins;
        int margin = 0;
        int indent = 0;
        int alignment = 0;
        int format = 0;
        bool wraps = false;
        int dpi = 0;

        friend bool operator==(const LayoutInputs&, const LayoutInputs&) = default;
    };
    struct KnownHeight {
        int width = -1;
        int height = 0;
    };

    LayoutInputs layoutInputs() const;

    DynamicColour colour_;
    bool applying_ = false;
    mutable LayoutInputs measured_;
    mutable std::array<KnownHeight, 4> heights_{};
    mutable std::size_t nextHeight_ = 0;
};

} // namespace orvane::design
