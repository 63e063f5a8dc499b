/*
 * Shows the machine's hardware facts as a row of equal cells on one glass strip. The widget itself
 * is an empty shell with a layout: each change of the capability report throws the old strip away
 * and builds a new one from machineCells. Without a report the shell stays empty and hidden.
 */
#include "OrvaneApp/Views/Health/MachineStrip.hpp"

#include "OrvaneApp/Design/Divider.hpp"
#include "OrvaneApp/Design/GlassSurface.hpp"
#include "OrvaneApp/Design/Theme.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Model/SystemFacts/SystemFactsModel.hpp"
#include "OrvaneApp/Views/Health/MachineStripText.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace orvane {

using namespace design;

namespace {

TokenLabel* selectable(const std::string& text, const QFont& font, DynamicColour colour,
                       QWidget* parent) {
    auto* label = new TokenLabel(QString::fromStdString(text), font, colour, parent);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // In a narrow window a long processor name takes a second line rather than the width.
    label->setWordWrap(true);
    return label;
}

// The object names let a cell be found by its title and its texts by "value" and "detail"; a cell
// without a detail has no such label. The closing stretch takes the spare height, so the texts
// stay at the top when a neighbouring cell is taller.
QWidget* cell(const MachineCell& fact, QWidget* parent) {
    auto* widget = new QWidget(parent);
    widget->setObjectName(QString::fromStdString(fact.title));
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(3);
    layout->addWidget(selectable(fact.title, uiFont(12), Theme::inkSecondary, widget));
    auto* value = selectable(fact.value, uiFont(14.5, QFont::DemiBold), Theme::ink, widget);
    value->setObjectName(QStringLiteral("value"));
    layout->addWidget(value);
    if (fact.detail) {
        auto* detail = selectable(*fact.detail, uiFont(11.5), Theme::inkTertiary, widget);
        detail->setObjectName(QStringLiteral("detail"));
        layout->addWidget(detail);
    }
    layout->addStretch(1);
    return widget;
}

} // namespace

MachineStrip::MachineStrip(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("machineStrip"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Connected before the first rebuild, which covers a report that is already there; later ones
    // arrive through the signal.
    connect(&model_.systemFacts(), &SystemFactsModel::capabilitiesDidChange, this,
            &MachineStrip::rebuild);
    rebuild();
}

void MachineStrip::rebuild() {
    // Only direct children are listed, since deleting the strip also deletes its cells and
    // dividers; a recursive list would delete those twice. The layout is not a QWidget, so it
    // survives and drops the deleted strip by itself.
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    const auto& report = model_.systemFacts().capabilities();
    setVisible(report.has_value());
    if (!report) {
        return;
    }
    auto* strip = new GlassSurface(18, Theme::glass, false, this);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const auto cells = machineCells(report->hardware, AppModel::productName());
    for (std::size_t index = 0; index < cells.size(); ++index) {
        if (index > 0) {
            auto* divider = new QWidget(strip);
            auto* padding = new QVBoxLayout(divider);
            padding->setContentsMargins(0, 14, 0, 14);
            padding->addWidget(new Divider(Qt::Vertical, divider));
            row->addWidget(divider);
        }
        row->addWidget(cell(cells[index], strip), 1);
    }
    layout()->addWidget(strip);
}

} // namespace orvane
