#include "OrvaneApp/Design/PageHeader.hpp"

#include "OrvaneApp/Design/HeadingAccessibility.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"

#include <QGridLayout>
#include <QHBoxLayout>

namespace orvane::design {

PageHeader::PageHeader(const QString& title, std::optional<QString> subtitle, QWidget* parent)
    : QWidget(parent), trailing_(new QHBoxLayout) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);

    QFont titleFont = tokenFont(FontToken::title);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.4);
    title_ = new TokenLabel(title, titleFont, Theme::ink, this);
    title_->setObjectName(QStringLiteral("pageTitle"));
    markAsHeading(*title_);
    grid->addWidget(title_, 0, 0, Qt::AlignLeft | Qt::AlignBottom);

    if (subtitle) {
        subtitle_ = new TokenLabel(*subtitle, uiFont(13.5), Theme::inkSecondary, this);
        subtitle_->setObjectName(QStringLiteral("pageSubtitle"));
        subtitle_->setWordWrap(true);
        subtitle_->setMaximumWidth(subtitleWidth);
        // Wrapped text is as tall as its width needs: never cut short.
        QSizePolicy subtitlePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
        subtitlePolicy.setHeightForWidth(true);
        subtitle_->setSizePolicy(subtitlePolicy);
        // Only the subtitle is held to its measure, at the leading side: a cap in the grid's
        // column would cap the whole header, which its page would then centre.
        auto* subtitleRow = new QHBoxLayout;
        subtitleRow->setContentsMargins(0, 0, 0, 0);
        subtitleRow->setSpacing(0);
        subtitleRow->addWidget(subtitle_, 1);
        subtitleRow->addStretch(0);
        grid->addLayout(subtitleRow, 1, 0, 1, 3);
    }

    trailing_->setContentsMargins(0, 0, 0, 0);
    trailing_->setSpacing(8);
    // The controls sit level with the title's line, whatever the subtitle's height.
    grid->addLayout(trailing_, 0, 2, Qt::AlignRight | Qt::AlignVCenter);
    grid->setColumnStretch(0, 1);
}

} // namespace orvane::design
