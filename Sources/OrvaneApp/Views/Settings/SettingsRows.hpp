#pragma once
// The rows the Settings cards share: a labelled slider with its value text, a labelled menu
// of retention options, and the hint paragraph. Each shows the stored value it is given and
// reports only the user's own changes.

#include "OrvaneApp/Views/Settings/SettingsText.hpp"

#include <QWidget>
#include <functional>
#include <string>

class QComboBox;
class QSlider;

namespace orvane {

namespace design {
class TokenLabel;
}

class SliderRow : public QWidget {
    Q_OBJECT

public:
    SliderRow(const char* label, double minimum, double maximum, double step, std::string unit,
              double fallback, std::function<void(double)> moved, QWidget* parent = nullptr);

    // Shows `stored`: the slider within its range, the text as stored (or the default).
    void show(double stored);
    QSlider* slider() const { return slider_; }
    design::TokenLabel* valueText() const { return value_; }

private:
    double step_;
    std::string unit_;
    double fallback_;
    QSlider* slider_;
    design::TokenLabel* value_;
};

class RetentionPicker : public QWidget {
    Q_OBJECT

public:
    RetentionPicker(const SettingsText::RetentionRow& row, std::function<void(double)> chosen,
                    QWidget* parent = nullptr);

    void show(double stored);
    QComboBox* menu() const { return menu_; }

private:
    const SettingsText::RetentionRow& row_;
    std::vector<SettingsText::Entry> entries_;
    QComboBox* menu_;
};

// The explanatory paragraph of the screen: 11 points, tertiary ink, wrapping.
design::TokenLabel* hint(const QString& text);

} // namespace orvane
