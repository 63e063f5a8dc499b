#pragma once
// The sheet with everything the latest sample says about one process. It follows the process
// (same pid and start time) from snapshot to snapshot while it stays open; once the process
// has gone it says "exited" and shows the sample from the moment it opened. It only reads.

#include "OrvaneMetrics/Snapshots/ProcessSample.hpp"

#include <QDialog>
#include <vector>

class QVBoxLayout;

namespace orvane {

class AppModel;
class RefreshScheduler;

namespace design {
class Badge;
class KeyValueRow;
class NoticeSlot;
class NoticeView;
class StyledButton;
} // namespace design

class ProcessDetailSheet : public QDialog {
    Q_OBJECT

public:
    static constexpr int width = 540;

    ProcessDetailSheet(AppModel& model, ProcessSample opened, QWidget* parent = nullptr);

    const ProcessSample& opened() const { return opened_; }
    // Whether the process still runs in the latest snapshot.
    bool live() const { return live_; }
    design::Badge* exitedBadge() const { return exited_; }
    const std::vector<design::KeyValueRow*>& rows() const { return rows_; }
    // Null while nothing protects the process.
    design::NoticeView* protectionNotice() const;
    design::StyledButton* closeButton() const { return close_; }

private:
    void refresh();

    AppModel& model_;
    ProcessSample opened_;
    bool live_ = true;
    design::Badge* exited_;
    design::StyledButton* close_;
    QVBoxLayout* rowsColumn_;
    std::vector<design::KeyValueRow*> rows_;
    design::NoticeSlot* noticeSlot_;
    RefreshScheduler* scheduler_;
};

} // namespace orvane
