#pragma once
// The sheet that removes the whole product: what happens to the quarantined items, the plan
// as numbered sentences (recomputed from the model whenever the choice or what the quarantines
// hold changes), and the run through the model. A run that removed nothing shows why; a run
// that left something behind shows its report (the application then stays open until the user
// quits it); any other run ends with the application quitting.

#include "OrvaneStorage/Uninstall/Uninstaller.hpp"

#include <QDialog>
#include <optional>

class QRadioButton;
class QScrollArea;
class QVBoxLayout;

namespace orvane {

class AppModel;

namespace design {
class KeycapButton;
class StyledButton;
} // namespace design

class UninstallSheet : public QDialog {
    Q_OBJECT

public:
    static constexpr int width = 560;

    explicit UninstallSheet(AppModel& model, QWidget* parent = nullptr);

    bool restore() const { return restore_; }
    bool working() const { return working_; }
    const std::optional<QString>& message() const { return message_; }
    QRadioButton* restoreOption() const { return restoreOption_; }
    QRadioButton* deleteOption() const { return deleteOption_; }
    QWidget* planBox() const { return plan_; }
    design::StyledButton* cancelButton() const { return cancel_; }
    design::StyledButton* quitButton() const { return quit_; }
    design::KeycapButton* uninstallButton() const { return uninstall_; }

    // The lines of the plan and the report, as shown.
    QScrollArea* scrollArea() const { return scroll_; }

    // Escape closes the sheet only while nothing runs.
    void reject() override;

    // Shows how a run went: why nothing was removed, or the report of what it left behind.
    // The run through the sheet calls it; renders give it an outcome.
    void showOutcome(const Uninstaller::Report& report);

private:
    void rebuild();
    void start();
    // As high as its lines need, within the screen.
    void fitHeight();

    AppModel& model_;
    bool restore_ = true;
    bool working_ = false;
    std::optional<QString> message_;
    std::optional<Uninstaller::Report> report_;
    QRadioButton* restoreOption_;
    QRadioButton* deleteOption_;
    QWidget* plan_ = nullptr;
    QScrollArea* scroll_;
    QWidget* body_;
    QVBoxLayout* column_;
    design::StyledButton* quit_;
    design::StyledButton* cancel_;
    design::KeycapButton* uninstall_;
};

} // namespace orvane
