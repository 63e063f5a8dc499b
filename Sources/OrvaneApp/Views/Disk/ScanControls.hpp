#pragma once
// The scan row of the Disk screen: while a scan runs, its progress with a way to cancel it;
// otherwise one button per kind of scan and the date of the last scan; under either, the
// model's message about the last scan.

#include <QWidget>
#include <vector>

class QAbstractButton;

namespace orvane {

class AppModel;
class RefreshScheduler;
namespace design {
class ProgressPanel;
class TokenLabel;
} // namespace design

class ScanControls : public QWidget {
    Q_OBJECT

public:
    explicit ScanControls(AppModel& model, QWidget* parent = nullptr);

    // Null unless a scan runs.
    design::ProgressPanel* progressPanel() const { return panel_; }
    // The five scan buttons while no scan runs, else empty.
    const std::vector<QAbstractButton*>& scanButtons() const { return buttons_; }
    // Null without a message.
    design::TokenLabel* messageLabel() const { return message_; }

    void rebuild();

private:
    AppModel& model_;
    RefreshScheduler* refresh_;
    design::ProgressPanel* panel_ = nullptr;
    std::vector<QAbstractButton*> buttons_;
    design::TokenLabel* message_ = nullptr;
};

} // namespace orvane
