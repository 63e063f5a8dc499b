/*
 * Keeps, replaces or removes its one notice by comparing it with the content asked for, and shows
 * itself only while it holds one.
 */
#include "OrvaneApp/Design/NoticeSlot.hpp"

#include <QVBoxLayout>

namespace orvane::design {

NoticeSlot::NoticeSlot(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setVisible(false);
}

void NoticeSlot::present(const std::optional<NoticeView::Content>& content, const QString& name) {
    if (notice_ && (!content || !notice_->says(*content))) {
        // Deleting clears the guarded pointer, which lets the next test build a replacement.
        delete notice_.data();
    }
    if (content && !notice_) {
        notice_ = new NoticeView(*content, this);
        notice_->setObjectName(name);
        layout()->addWidget(notice_);
    }
    setVisible(notice_ != nullptr);
}

} // namespace orvane::design
