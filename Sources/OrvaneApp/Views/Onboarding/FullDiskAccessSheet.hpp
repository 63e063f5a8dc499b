#pragma once
// The sheet that asks for Full Disk Access after onboarding: why, the three steps, and the way
// to the settings. While on screen it asks the model to check the grant every 2 seconds (at
// once first) until access is granted; the model then drops its prompt and the sheet closes.
// "Continue without" drops the prompt and changes nothing else. Here the access counts as
// granted, so the model raises the prompt only where its probe says otherwise.

#include <QDialog>

namespace orvane {

class AppModel;

namespace design {
class KeycapButton;
class StyledButton;
} // namespace design

class FullDiskAccessSheet : public QDialog {
    Q_OBJECT

public:
    static constexpr int width = 540;
    static constexpr int watchMilliseconds = 2000;

    explicit FullDiskAccessSheet(AppModel& model, QWidget* parent = nullptr);

    design::StyledButton* continueWithoutButton() const { return continueWithout_; }
    design::KeycapButton* openSettingsButton() const { return openSettings_; }
    // How many times the sheet has asked the model to check the grant.
    int checks() const { return checks_; }

    // Escape closes the sheet as "Continue without" does.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void watch();
    void followPrompt();

    AppModel& model_;
    design::StyledButton* continueWithout_;
    design::KeycapButton* openSettings_;
    int checks_ = 0;
};

} // namespace orvane
