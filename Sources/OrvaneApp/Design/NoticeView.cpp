/*
 * Builds a notice once, in the constructor, from the content it is given: the symbol first, then
 * title, message and optional action stacked, then an optional dismiss button. Clicks call the
 * functions kept in the content. paintEvent draws just the rounded ground beneath these children,
 * and says() tells an owner whether new content reads the same as what is shown.
 */
#include "OrvaneApp/Design/NoticeView.hpp"

#include "OrvaneApp/Design/LinkButton.hpp"
#include "OrvaneApp/Design/PlainSymbolButton.hpp"
#include "OrvaneApp/Design/Shapes.hpp"
#include "OrvaneApp/Design/SymbolView.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace orvane::design {

NoticeView::NoticeView(Content content, QWidget* parent)
    : QWidget(parent), content_(std::move(content)) {
    // Reads the member, because the parameter has already been moved from.
    const NoticeMarking marking = noticeMarking(content_.kind);
    // Qt then fills no background of its own, so what lies behind shows outside the rounded
    // corners.
    setAttribute(Qt::WA_NoSystemBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(18, 15, 18, 15);
    row->setSpacing(14);

    // The symbol box is one line of its 16-pixel font high, so it stays level with the title.
    const QFont symbolFont = uiFont(16, QFont::Medium);
    symbol_ = new SymbolView(QString::fromLatin1(marking.symbol), 16, marking.symbolColour,
                             QSize(22, QFontMetrics(symbolFont).height()), this);
    symbol_->setObjectName(QStringLiteral("noticeSymbol"));
    row->addWidget(symbol_, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(5);
    texts->setContentsMargins(0, 0, 0, 0);
    title_ = new TokenLabel(content_.title, uiFont(13, QFont::DemiBold), Theme::ink, this);
    title_->setObjectName(QStringLiteral("noticeTitle"));
    message_ = new TokenLabel(content_.message, uiFont(12.5), Theme::inkSecondary, this);
    message_->setObjectName(QStringLiteral("noticeMessage"));
    message_->setWordWrap(true);
    texts->addWidget(title_);
    texts->addWidget(message_);
    // Both halves are needed: a title with no function, or a function with no title, gives no
    // button.
    if (content_.actionTitle && content_.action) {
        action_ = new LinkButton(*content_.actionTitle, uiFont(12, QFont::Medium), this);
        action_->setObjectName(QStringLiteral("noticeAction"));
        action_->setContentsMargins(0, 2, 0, 0);
        // With this view as the context object the connection ends when the view does, so the
        // captured pointer stays valid for each call.
        connect(action_, &QAbstractButton::clicked, this, [this] { content_.action(); });
        texts->addWidget(action_, 0, Qt::AlignLeft);
    }
    // The texts take the spare width, which pushes a dismiss button to the far edge.
    row->addLayout(texts, 1);

    if (content_.onDismiss) {
        dismiss_ = new PlainSymbolButton(QStringLiteral("xmark"), 11, Theme::inkTertiary, 22, this);
        dismiss_->setObjectName(QStringLiteral("noticeDismiss"));
        dismiss_->setToolTip(QStringLiteral("Dismiss"));
        dismiss_->setAccessibleName(QStringLiteral("Dismiss"));
        connect(dismiss_, &QAbstractButton::clicked, this, [this] { content_.onDismiss(); });
        row->addWidget(dismiss_, 0, Qt::AlignTop);
    }
    setAccessibleName(content_.title);
    setAccessibleDescription(content_.message);
}

void NoticeView::paintEvent(QPaintEvent*) {
    const NoticeMarking marking = noticeMarking(content_.kind);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The fill colour is resolved against this widget at each paint and not stored, so a repaint
    // is enough to pick up a changed colour.
    painter.fillPath(roundedShape(QRectF(rect()), cornerRadius),
                     withOpacity(marking.fill.resolve(*this), marking.fillOpacity));
}

bool NoticeView::says(const Content& content) const {
    return content_.kind == content.kind && title_->text() == content.title &&
           message_->text() == content.message;
}

} // namespace orvane::design
