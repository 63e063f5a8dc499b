/*
 * Lays out an explanation of storage use as a card: a summary, three totals, a divider and one
 * block for each part. Everything is built in the constructor and no reference to the explanation
 * is kept, so new figures need a new card.
 */
#include "OrvaneApp/Views/Disk/SystemDataCard.hpp"

#include "OrvaneApp/Design/Divider.hpp"
#include "OrvaneApp/Design/KeyValueRow.hpp"
#include "OrvaneApp/Design/Theme.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Views/Disk/DiskText.hpp"
#include "OrvaneApp/Views/QtText.hpp"
#include "OrvaneCore/Text/Format.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>

namespace orvane {

using namespace design;

namespace {

// Negative sizes are raised to zero before formatting, so -500 reads the same as 0.
QString sizeText(std::int64_t bytes) {
    return toQString(Format::bytes(std::max<std::int64_t>(bytes, 0)));
}

TokenLabel* wrapped(const QString& text, const QFont& font, DynamicColour colour) {
    auto* label = new TokenLabel(text, font, colour);
    label->setWordWrap(true);
    return label;
}

} // namespace

SystemDataCard::SystemDataCard(const SystemDataExplanation& explanation, QWidget* parent)
    : Card(QString::fromUtf8(DiskText::systemDataTitle), 20, parent) {
    setObjectName(QStringLiteral("systemDataCard"));
    // The `this->` is needed: in its own initialiser the plain name would mean the local
    // reference, not the method.
    auto& content = this->content();
    content.setSpacing(8);
    content.addWidget(wrapped(toQString(explanation.summary), uiFont(12), Theme::inkSecondary));
    content.addWidget(new KeyValueRow(QString::fromUtf8(DiskText::usedOnVolume),
                                      sizeText(explanation.volumeUsed)));
    content.addWidget(new KeyValueRow(QString::fromUtf8(DiskText::attributed),
                                      sizeText(explanation.attributedByScan)));
    content.addWidget(new KeyValueRow(QString::fromUtf8(DiskText::notAttributed),
                                      sizeText(explanation.unattributed)));
    content.addWidget(new Divider(Qt::Horizontal));
    // Parts appear in the order given. Each block holds a line with label and value and, below it,
    // the wrapped detail; the stretch between label and value pushes the value to the trailing
    // edge.
    for (const auto& part : explanation.parts) {
        auto* block = new QWidget;
        block->setObjectName(QStringLiteral("systemDataPart"));
        auto* stack = new QVBoxLayout(block);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(1);
        auto* line = new QHBoxLayout;
        line->addWidget(
            new TokenLabel(toQString(part.label), uiFont(12, QFont::Medium), Theme::ink));
        line->addStretch(1);
        // The byte count goes to systemDataValue() as it is, without the clamp in sizeText(). A
        // part that was not measured is drawn in the fainter ink, which sets it apart from
        // measured figures.
        auto* value = new TokenLabel(toQString(systemDataValue(part.bytes)), uiFont(12),
                                     part.measured ? Theme::ink : Theme::inkTertiary);
        value->setObjectName(QStringLiteral("value"));
        line->addWidget(value);
        stack->addLayout(line);
        stack->addWidget(wrapped(toQString(part.detail), uiFont(10), Theme::inkTertiary));
        content.addWidget(block);
    }
}

} // namespace orvane
