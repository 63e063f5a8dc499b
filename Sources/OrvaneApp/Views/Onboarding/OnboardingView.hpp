#pragma once
// The first-run flow: four steps (Privacy, Access, AI, This computer) walked with Back and
// Continue in one fixed-size sheet. It never closes itself and cannot be dismissed (Escape and
// closing are ignored): it goes away when the model stops showing onboarding, which the last
// step's "Open Kestrin" brings about through `completeOnboarding`.

#include "OrvaneApp/Views/Onboarding/AIStep.hpp"

#include <QDialog>

class QScrollArea;

namespace orvane {

class AppModel;

namespace design {
class StyledButton;
}

// The row of numbered steps at the top, spoken as one element.
class StepIndicator : public QWidget {
    Q_OBJECT

public:
    explicit StepIndicator(QWidget* parent = nullptr);
    void setStep(int step);
    int step() const { return step_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int step_ = 0;
};

class OnboardingView : public QDialog {
    Q_OBJECT

public:
    static constexpr int width = 680;
    static constexpr int height = 620;

    explicit OnboardingView(AppModel& model, QWidget* parent = nullptr);

    int step() const { return step_; }
    const AIStepState& aiState() const { return aiState_; }
    StepIndicator* indicator() const { return indicator_; }
    // The current step's content.
    QWidget* stepContent() const { return content_; }
    design::StyledButton* backButton() const { return back_; }
    design::StyledButton* primaryButton() const { return primary_; }

    // Escape and the window's close button do nothing here.
    void reject() override {}

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void goTo(int step);
    void primaryPressed();
    void applyAIChoice();
    void followModel();

    AppModel& model_;
    int step_ = 0;
    AIStepState aiState_;
    StepIndicator* indicator_;
    QScrollArea* scroll_;
    QWidget* content_ = nullptr;
    design::StyledButton* back_;
    design::StyledButton* primary_;
};

} // namespace orvane
