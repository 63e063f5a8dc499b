#pragma once
// The card through which the user sees and steers the battery charge limit: one of seven
// presentations of the model's charge-control state, each with its badge, texts and buttons.
// Every change is a model operation; the card keeps only the slider, the discharge choice and
// the opt-in for an unverified model, which live as long as the card.

#include "OrvaneApp/Design/Card.hpp"
#include "OrvaneApp/Views/Battery/ChargeCardRules.hpp"

#include <QPointer>

class QCheckBox;
class QSlider;

namespace orvane {

class AppModel;
class RefreshScheduler;

namespace design {
class Badge;
class KeyValueRow;
class StyledButton;
class TokenLabel;
} // namespace design

class ChargeControlCard : public design::Card {
    Q_OBJECT

public:
    explicit ChargeControlCard(AppModel& model, QWidget* parent = nullptr);

    ChargePresentation presentation() const { return presentation_; }
    double limit() const { return limit_; }
    bool discharge() const { return discharge_; }
    bool allowUnverified() const { return allowUnverified_; }

    design::Badge* badge() const { return badge_; }
    // Controls of the running presentation; null in the others.
    QSlider* slider() const { return slider_; }
    design::StyledButton* applyButton() const { return apply_; }
    QCheckBox* dischargeBox() const { return dischargeBox_; }
    // The open removal confirmation, discharge confirmation or install sheet; null when none.
    QWidget* openDialog() const { return dialog_; }

    // Copies the configuration into the slider and the discharge choice.
    void sync();
    // Moves the slider as the user would (steps of 5 from the lowest selectable limit).
    void setLimit(double limit);

private:
    void rebuild();
    void showPowerRow();
    void showLimitValue();
    void addUnsupported(const std::string& reason);
    void addConflict(const ChargeControlState::Conflict& conflict);
    void addIntro(const ChargeHardwareVerification& verification);
    void addRunning(const ChargeControlState::Running& running);
    void addAdvice();
    void addNotice(bool warning, const std::string& title, const std::string& message);
    design::StyledButton* addButton(bool primary, const char* text, QWidget* row);
    void confirmRemove();
    void confirmDischarge();
    void showInstall();

    AppModel& model_;
    RefreshScheduler* refresh_;
    ChargePresentation presentation_ = ChargePresentation::unsupported;
    double limit_ = 80;
    bool discharge_ = false;
    bool allowUnverified_ = false;

    QWidget* body_ = nullptr;
    design::Badge* badge_ = nullptr;
    QSlider* slider_ = nullptr;
    design::TokenLabel* limitValue_ = nullptr;
    design::StyledButton* apply_ = nullptr;
    QCheckBox* dischargeBox_ = nullptr;
    design::KeyValueRow* powerRow_ = nullptr;
    QPointer<QWidget> dialog_;
};

} // namespace orvane
