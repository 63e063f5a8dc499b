#pragma once
// The place on a screen for at most one notice that comes and goes with the state it tells. A
// notice that still says the same is kept, so that a refresh neither flickers it nor resets it.

#include "OrvaneApp/Design/NoticeView.hpp"

#include <QPointer>
#include <QWidget>
#include <optional>

namespace orvane::design {

class NoticeSlot : public QWidget {
public:
    explicit NoticeSlot(QWidget* parent = nullptr);

    // Shows `content` as a notice named `name`, or hides the slot when there is none.
    void present(const std::optional<NoticeView::Content>& content, const QString& name);
    // Null when nothing is shown.
    NoticeView* notice() const { return notice_.data(); }

private:
    QPointer<NoticeView> notice_;
};

} // namespace orvane::design
