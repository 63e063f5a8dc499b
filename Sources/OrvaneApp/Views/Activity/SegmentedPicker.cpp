/*
 * Builds a row of checkable buttons in an exclusive group, using each button's position as its
 * group id, so the checked id is the selected segment.
 */
#include "OrvaneApp/Views/Activity/SegmentedPicker.hpp"

#include <QHBoxLayout>
#include <QPushButton>

namespace orvane {

SegmentedPicker::SegmentedPicker(const QString& accessibleName, const QStringList& segments,
                                 int selected, QWidget* parent)
    : QWidget(parent) {
    setAccessibleName(accessibleName);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    group_.setExclusive(true);
    for (int index = 0; index < segments.size(); ++index) {
        auto* button = new QPushButton(segments[index], this);
        button->setCheckable(true);
        button->setChecked(index == selected);
        group_.addButton(button, index);
        row->addWidget(button);
    }
    // idClicked reports clicks, not programmatic checks, so setSelected changes the selection
    // without emitting selectedDidChange.
    connect(&group_, &QButtonGroup::idClicked, this, &SegmentedPicker::selectedDidChange);
}

void SegmentedPicker::setSelected(int index) {
    // An index without a button is ignored. Checking one button makes the exclusive group uncheck
    // the previous one.
    if (auto* button = group_.button(index)) {
        button->setChecked(true);
    }
}

void SegmentedPicker::setSegmentText(int index, const QString& text) {
    if (auto* button = group_.button(index)) {
        button->setText(text);
    }
}

} // namespace orvane
