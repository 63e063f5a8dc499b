#pragma once
// A row of exclusive segments, one of which is selected (a segmented picker).

#include <QButtonGroup>
#include <QStringList>
#include <QWidget>

class QAbstractButton;

namespace orvane {

class SegmentedPicker : public QWidget {
    Q_OBJECT

public:
    SegmentedPicker(const QString& accessibleName, const QStringList& segments, int selected,
                    QWidget* parent = nullptr);

    int selected() const { return group_.checkedId(); }
    void setSelected(int index);
    void setSegmentText(int index, const QString& text);
    QAbstractButton* segment(int index) const { return group_.button(index); }

Q_SIGNALS:
    void selectedDidChange(int index);

private:
    QButtonGroup group_;
};

} // namespace orvane
