#pragma once
// The sheet before the charge service is installed, updated or reinstalled: what will be
// installed and which limit follows, and the start of the installation on the user's word.
// The installation with its administrator prompt belongs to the model; the sheet closes at once.

#include <QDialog>

namespace orvane {

class AppModel;

namespace design {
class StyledButton;
class TokenLabel;
} // namespace design

class ChargeInstallSheet : public QDialog {
    Q_OBJECT

public:
    static constexpr int width = 600;

    ChargeInstallSheet(AppModel& model, bool allowUnverified, QWidget* parent = nullptr);

    bool allowUnverified() const { return allowUnverified_; }
    design::TokenLabel* startLimitLabel() const { return startLimit_; }
    design::StyledButton* cancelButton() const { return cancel_; }
    design::StyledButton* proceedButton() const { return proceed_; }

private:
    AppModel& model_;
    bool allowUnverified_;
    design::TokenLabel* startLimit_;
    design::StyledButton* cancel_;
    design::StyledButton* proceed_;
};

} // namespace orvane
