/*
 * Builds all rows once, in the constructor, and keeps no reference to the evidence, so a changed
 * list needs a new widget.
 */
#include "OrvaneApp/Design/EvidenceList.hpp"

#include "OrvaneApp/Design/EvidenceText.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace orvane::design {

EvidenceList::EvidenceList(const std::vector<Evidence>& evidence, QWidget* parent)
    : QWidget(parent) {
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(4);
    for (const Evidence& item : evidence) {
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        auto* label = new TokenLabel(evidenceLabel(QString::fromStdString(item.kind)),
                                     uiFont(10, QFont::DemiBold), Theme::inkTertiary, this);
        label->setObjectName(QStringLiteral("evidenceLabel"));
        label->setFixedWidth(labelWidth);
        label->setWordWrap(true);
        auto* detail = new TokenLabel(QString::fromStdString(item.detail), uiFont(11),
                                      Theme::inkSecondary, this);
        detail->setObjectName(QStringLiteral("evidenceDetail"));
        detail->setWordWrap(true);
        detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // Top alignment keeps a one-line label level with the first line of a detail that wraps.
        // The stretch of 1 gives the detail all the width left over by the fixed label.
        row->addWidget(label, 0, Qt::AlignTop);
        row->addWidget(detail, 1, Qt::AlignTop);
        rows->addLayout(row);
    }
    // With no rows the height is fixed at the empty layout's hint, so a parent layout gives it no
    // spare height. With rows the hint is the floor, so wrapped text is not squeezed.
    setSizePolicy(QSizePolicy::Preferred,
                  evidence.empty() ? QSizePolicy::Fixed : QSizePolicy::Minimum);
}

} // namespace orvane::design
