#pragma once
// The last onboarding step: what this computer supports, one row per capability of the
// model's report in its order, or "Checking hardware…" until the first report arrives.

#include <QWidget>

class QVBoxLayout;

namespace orvane {

class AppModel;

namespace design {
class TokenLabel;
}

class ThisComputerStep : public QWidget {
    Q_OBJECT

public:
    explicit ThisComputerStep(AppModel& model, QWidget* parent = nullptr);

    design::TokenLabel* headingText() const { return text_; }
    // The capability rows, in order; empty before the first report.
    QList<QWidget*> rows() const;

private:
    void rebuild();

    AppModel& model_;
    design::TokenLabel* text_ = nullptr;
    QWidget* body_ = nullptr;
    QVBoxLayout* column_;
};

} // namespace orvane
