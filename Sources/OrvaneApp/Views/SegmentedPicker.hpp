#pragma once
// A segmented control: a row of labelled segments in one capsule, exactly one of them chosen.
// The choice is the screen's: the picker reports a click through `chosen` and shows what
// `setCurrent` gives it.

#include <QWidget>
#include <vector>

class QAbstractButton;

namespace orvane {

class SegmentedPicker : public QWidget {
    Q_OBJECT

public:
    // `accessibleLabel` names the control for assistive technologies (it is not shown).
    SegmentedPicker(const QString& accessibleLabel, const std::vector<QString>& labels,
                    QWidget* parent = nullptr);

    // Relabels the segments (their number stays).
    void setLabels(const std::vector<QString>& labels);
    void setCurrent(int index);
    int current() const { return current_; }
    QAbstractButton* segment(int index) const;
    std::size_t count() const { return segments_.size(); }

signals:
    void chosen(int index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class Segment;
    std::vector<Segment*> segments_;
    int current_ = 0;
};

} // namespace orvane
