/*
 * Lays out a card with a symbol, three text labels, a figure and an optional trailing widget in
 * one row, above a progress bar. The constructor creates the labels empty and fills them through
 * `setContent`, which later updates use too. The full subdetail stays in `content_`, because its
 * label holds only a shortened copy that is cut anew at each resize.
 */
#include "OrvaneApp/Design/ProgressPanel.hpp"

#include "OrvaneApp/Design/ProgressBar.hpp"
#include "OrvaneApp/Design/SymbolView.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace orvane::design {

ProgressPanel::ProgressPanel(Content content, QWidget* trailing, QWidget* parent)
    : GlassSurface(18, Theme::glass, false, parent),
      title_(new TokenLabel(QString(), uiFont(15, QFont::DemiBold), Theme::ink, this)),
      detail_(new TokenLabel(QString(), uiFont(12), Theme::inkSecondary, this)),
      subdetail_(new TokenLabel(QString(), tokenFont(FontToken::micro), Theme::inkTertiary, this)),
      figure_(new TokenLabel(QString(), uiFont(30, QFont::DemiBold), Theme::signal, this)),
      bar_(new ProgressBar(std::nullopt, 10, this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(12);
    auto* row = new QHBoxLayout();
    row->setSpacing(20);
    auto* symbol =
        new SymbolView(QStringLiteral("sparkles"), 20, Theme::signal, QSize(24, 24), this);
    row->addWidget(symbol, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(3);
    detail_->setWordWrap(true);
    texts->addWidget(title_);
    texts->addWidget(detail_);
    texts->addWidget(subdetail_);
    row->addLayout(texts, 1);
    row->addSpacing(14);
    row->addWidget(figure_, 0, Qt::AlignVCenter);
    if (trailing) {
        trailing->setParent(this);
        row->addWidget(trailing, 0, Qt::AlignVCenter);
    }
    column->addLayout(row);
    column->addWidget(bar_);
    setContent(content);
}

void ProgressPanel::setContent(const Content& content) {
    content_ = content;
    title_->setText(content.title);
    detail_->setText(content.detail.value_or(QString()));
    // An absent value hides its label, while a present but empty string keeps it shown.
    detail_->setVisible(content.detail.has_value());
    subdetail_->setVisible(content.subdetail.has_value());
    figure_->setText(content.figure.value_or(QString()));
    figure_->setVisible(content.figure.has_value());
    bar_->setFraction(content.fraction);
    elideSubdetail();
}

void ProgressPanel::resizeEvent(QResizeEvent* event) {
    GlassSurface::resizeEvent(event);
    // Cutting again from the full text lets a wider panel regain characters that a narrower one
    // had dropped.
    elideSubdetail();
}

void ProgressPanel::elideSubdetail() {
    // One line that keeps its beginning and end and loses its middle.
    const QString text = content_.subdetail.value_or(QString());
    // A label narrower than 40 is treated as 40 wide, so a width of 0 still asks for text that
    // fits 40.
    const int room = std::max(subdetail_->width(), 40);
    subdetail_->setText(QFontMetrics(subdetail_->font()).elidedText(text, Qt::ElideMiddle, room));
    subdetail_->setToolTip(text);
}

} // namespace orvane::design
