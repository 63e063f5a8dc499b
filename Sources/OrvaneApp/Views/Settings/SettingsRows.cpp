/*
 * Builds settings rows that hold no setting of their own. The owner calls `show` with the stored
 * value, and a change by the user goes out through the callback given at construction. `show`
 * blocks the control's signals while it sets it, so displaying a value is not reported as a
 * change.
 */
#include "OrvaneApp/Views/Settings/SettingsRows.hpp"

#include "OrvaneApp/Design/TokenLabel.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QSlider>
#include <cmath>

namespace orvane {

using namespace design;

SliderRow::SliderRow(const char* label, double minimum, double maximum, double step,
                     std::string unit, double fallback, std::function<void(double)> moved,
                     QWidget* parent)
    : QWidget(parent), step_(step), unit_(std::move(unit)), fallback_(fallback),
      slider_(new QSlider(Qt::Horizontal)),
      value_(new TokenLabel({}, uiFont(12), Theme::inkSecondary)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new TokenLabel(QString::fromUtf8(label), uiFont(13), Theme::ink));
    row->addStretch(1);
    // QSlider counts in whole numbers, so positions are multiples of the step: 0.5 to 3 in steps
    // of 0.5 becomes 1 to 6, and position 4 is reported as 4 * 0.5 = 2. The step must not be zero.
    slider_->setRange(static_cast<int>(std::lround(minimum / step)),
                      static_cast<int>(std::lround(maximum / step)));
    slider_->setFixedWidth(200);
    slider_->setAccessibleName(QString::fromUtf8(label));
    row->addWidget(slider_);
    value_->setFixedWidth(56);
    value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(value_);
    // The value text is not touched here; it changes at the next `show`.
    connect(slider_, &QSlider::valueChanged, this,
            [this, moved = std::move(moved)](int position) { moved(position * step_); });
}

void SliderRow::show(double stored) {
    const QSignalBlocker quiet(slider_);
    const double shown = SettingsText::shownOrDefault(stored, fallback_);
    // The slider takes the nearest step, clamped to its range before the narrowing to int: with a
    // step of 5, a value of 42 gives round(8.4) = 8, which stands for 40. The text below is made
    // from the stored value instead.
    slider_->setValue(static_cast<int>(
        std::clamp<std::int64_t>(SettingsText::wholeNumber(std::round(shown / step_)),
                                 slider_->minimum(), slider_->maximum())));
    value_->setText(QString::fromStdString(SettingsText::sliderValue(stored, fallback_, unit_)));
}

// `row_` is a reference, so the row passed in must outlive the picker.
RetentionPicker::RetentionPicker(const SettingsText::RetentionRow& row,
                                 std::function<void(double)> chosen, QWidget* parent)
    : QWidget(parent), row_(row), menu_(new QComboBox) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new TokenLabel(QString::fromUtf8(row.label), uiFont(13), Theme::ink));
    layout->addStretch(1);
    menu_->setFixedWidth(140);
    menu_->setAccessibleName(QString::fromUtf8(row.label));
    layout->addWidget(menu_);
    // `activated` comes from the user's choice and not from `setCurrentIndex`. The index is looked
    // up in `entries_`, which must stay in the menu's order.
    connect(menu_, &QComboBox::activated, this, [this, chosen = std::move(chosen)](int index) {
        if (index >= 0 && static_cast<std::size_t>(index) < entries_.size()) {
            chosen(entries_[static_cast<std::size_t>(index)].value);
        }
    });
}

void RetentionPicker::show(double stored) {
    const QSignalBlocker quiet(menu_);
    entries_ = SettingsText::retentionEntries(row_, stored);
    menu_->clear();
    const double shown = SettingsText::shownOrDefault(stored, row_.fallback);
    for (std::size_t index = 0; index < entries_.size(); ++index) {
        menu_->addItem(QString::fromStdString(entries_[index].label));
        // An exact comparison; when no entry equals the value, the menu stays on its first item.
        if (entries_[index].value == shown) {
            menu_->setCurrentIndex(static_cast<int>(index));
        }
    }
}

TokenLabel* hint(const QString& text) {
    auto* label = new TokenLabel(text, uiFont(11), Theme::inkTertiary);
    label->setWordWrap(true);
    return label;
}

} // namespace orvane
