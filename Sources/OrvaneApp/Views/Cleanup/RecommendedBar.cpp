/*
 * Shows a sentence above a note, with a busy indicator and a key to their right, and stores none
 * of the figures it displays. The constructor builds the widgets once, with empty texts.
 * setContent() then sets both texts, the indicator's visibility and the key's enabled state from
 * one Content value, so a caller passes the whole state each time. A click leaves through the
 * callback given at construction.
 */
#include "OrvaneApp/Views/Cleanup/RecommendedBar.hpp"

#include "OrvaneApp/Design/BusyLabel.hpp"
#include "OrvaneApp/Design/KeycapButton.hpp"
#include "OrvaneApp/Design/Theme.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Views/Cleanup/ProposalListRules.hpp"
#include "OrvaneApp/Views/QtText.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace orvane {

using namespace design;

// The labels, the indicator and the key start without a parent; adding them to the layouts of this
// widget makes the bar their owner.
RecommendedBar::RecommendedBar(std::function<void()> deleteAll, QWidget* parent)
    : GlassSurface(18, Theme::glass, false, parent),
      line_(new TokenLabel(QString(), uiFont(13.5), Theme::ink)),
      note_(new TokenLabel(QString(), uiFont(12), Theme::inkSecondary)),
      indicator_(new BusyLabel(QString())),
      deleteAll_(new KeycapButton(QString::fromUtf8(ProposalListText::deleteAllGlyph),
                                  QString::fromUtf8(ProposalListText::deleteAllRecommended))) {
    setObjectName(QStringLiteral("recommendedBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(22, 16, 22, 16);
    row->setSpacing(20);
    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    line_->setObjectName(QStringLiteral("recommendedLine"));
    // The label reads its text as HTML, which is why setContent() escapes each part before joining
    // them.
    line_->setTextFormat(Qt::RichText);
    // In a narrow window the sentence wraps beside the button rather than pushing it out.
    line_->setWordWrap(true);
    column->addWidget(line_);
    note_->setObjectName(QStringLiteral("recommendedNote"));
    note_->setWordWrap(true);
    column->addWidget(note_);
    row->addLayout(column, 1);
    indicator_->setObjectName(QStringLiteral("recommendedBusy"));
    row->addWidget(indicator_);
    deleteAll_->setObjectName(QStringLiteral("deleteAllRecommended"));
    deleteAll_->setToolTip(QString::fromUtf8(ProposalListText::estimateTip));
    row->addWidget(deleteAll_, 0, Qt::AlignVCenter);
    // Calling an empty std::function throws, so a bar built without a callback ignores the click.
    connect(deleteAll_, &QAbstractButton::clicked, this, [deleteAll = std::move(deleteAll)] {
        if (deleteAll) {
            deleteAll();
        }
    });
}

void RecommendedBar::setContent(const Content& content) {
    const auto line = recommendedLine(content.count, content.estimatedReclaimable);
    // The amount stands out in semibold.
    line_->setText(toQString(line.lead).toHtmlEscaped() +
                   QStringLiteral("<span style=\"font-weight:600\">") +
                   toQString(line.bytes).toHtmlEscaped() + QStringLiteral("</span>") +
                   toQString(line.end).toHtmlEscaped());
    note_->setText(toQString(recommendedNote(content.quarantineEnabled)));
    // The two flags act separately: with busy true and working false, the indicator shows while
    // the key still takes clicks.
    indicator_->setVisible(content.busy);
    deleteAll_->setEnabled(!content.working);
}

} // namespace orvane
