/*
 * Stacks an optional heading row above the content in one outer layout. The heading row is made on
 * first need, by a title or a trailing widget, so a card without either has no empty row or
 * spacing at its top. The preferred height is worked out again whenever the width changes, because
 * wrapped text may need more lines.
 */
#include "OrvaneApp/Design/Card.hpp"

#include "OrvaneApp/Design/HeadingAccessibility.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace orvane::design {

Card::Card(std::optional<QString> title, double padding, QWidget* parent)
    : GlassSurface(radius, Theme::glass, false, parent), padding_(padding),
      outer_(new QVBoxLayout(this)), content_(new QVBoxLayout) {
    const int inset = static_cast<int>(std::round(padding));
    outer_->setContentsMargins(inset, inset, inset, inset);
    outer_->setSpacing(static_cast<int>(headingSpacing));
    content_->setContentsMargins(0, 0, 0, 0);
    content_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    outer_->addLayout(content_);
    // Maximum makes the size hint the upper limit of the height, so a hint too small for wrapped
    // text would cut it off.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    if (title) {
        ensureHeading();
        title_ = new TokenLabel(*title, tokenFont(FontToken::panelTitle), Theme::ink, heading_);
        title_->setObjectName(QStringLiteral("cardTitle"));
        markAsHeading(*title_);
        headingLayout_->insertWidget(0, title_);
    }
}

void Card::ensureHeading() {
    if (heading_ != nullptr) {
        return;
    }
    heading_ = new QWidget(this);
    heading_->setObjectName(QStringLiteral("cardHeading"));
    headingLayout_ = new QHBoxLayout(heading_);
    headingLayout_->setContentsMargins(0, 0, 0, 0);
    // The stretch separates the two sides: the title is inserted before it, trailing widgets are
    // added after it.
    headingLayout_->addStretch(1);
    // Index 0, since the content layout is already in place.
    outer_->insertWidget(0, heading_);
}

QSize Card::sizeHint() const {
    QSize hint = GlassSurface::sizeHint();
    // Before the first layout there may be no width to ask about.
    if (hasHeightForWidth() && width() > 0) {
        hint.setHeight(std::max(hint.height(), heightForWidth(width())));
    }
    return hint;
}

void Card::resizeEvent(QResizeEvent* event) {
    GlassSurface::resizeEvent(event);
    // The height it prefers follows its width.
    if (event->size().width() != event->oldSize().width() && hasHeightForWidth()) {
        updateGeometry();
    }
}

void Card::setTrailing(QWidget* trailing) {
    ensureHeading();
    headingLayout_->addWidget(trailing, 0, Qt::AlignVCenter);
}

} // namespace orvane::design
