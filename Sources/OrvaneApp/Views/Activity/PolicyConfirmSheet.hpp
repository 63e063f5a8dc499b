#pragma once
// The sheet that confirms a policy for one process before the model applies it: what the
// policy does, and for a throttle the share of time the process may run. It shows the sample
// taken when the menu entry was chosen; the policy engine checks the process's identity again
// when it acts. Closing it in any way applies nothing.

#include "OrvaneMetrics/Policies/PolicyKind.hpp"
#include "OrvaneMetrics/Snapshots/ProcessSample.hpp"

#include <QDialog>
#include <functional>

class QSlider;

namespace orvane {

namespace design {
class StyledButton;
class TokenLabel;
} // namespace design

class PolicyConfirmSheet : public QDialog {
    Q_OBJECT

public:
    static constexpr int width = 520;
    static constexpr int limitationsHeight = 130;

    // `confirm` receives the chosen run share (0.5 until the slider moves) and applies the
    // policy; `limitations` is the engine's explanation of throttling.
    PolicyConfirmSheet(PolicyKind kind, ProcessSample process, const std::string& limitations,
                       std::function<void(double)> confirm, QWidget* parent = nullptr);

    PolicyKind kind() const { return kind_; }
    const ProcessSample& process() const { return process_; }
    double fraction() const;
    // Null for a background request.
    QSlider* slider() const { return slider_; }
    design::TokenLabel* shareLabel() const { return share_; }
    design::TokenLabel* titleLabel() const { return title_; }
    design::StyledButton* cancelButton() const { return cancel_; }
    design::StyledButton* confirmButton() const { return confirmButton_; }

private:
    void addBackgroundTexts(QLayout& column);
    void addThrottleControls(QLayout& column, const std::string& limitations);

    PolicyKind kind_;
    ProcessSample process_;
    std::function<void(double)> confirm_;
    design::TokenLabel* title_;
    QSlider* slider_ = nullptr;
    design::TokenLabel* share_ = nullptr;
    design::StyledButton* cancel_;
    design::StyledButton* confirmButton_;
};

} // namespace orvane
