/*
 * Shows the state of one area's latest action as a single child widget that is replaced whenever
 * the state is read again. The action gate and the outcome log are followed through the scheduler,
 * whose callback is rebuild. That method gathers the facts from the model, lets the free function
 * lastActionBanner decide what they amount to, and turns the answer into a card, a notice or a
 * hidden banner.
 */
#include "OrvaneApp/Views/Cleanup/LastActionBanner.hpp"

#include "OrvaneApp/Design/BusyLabel.hpp"
#include "OrvaneApp/Design/Card.hpp"
#include "OrvaneApp/Design/NoticeView.hpp"
#include "OrvaneApp/Model/Shell/ActionGate.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Model/Shell/OutcomeLog.hpp"
#include "OrvaneApp/Views/Cleanup/LastActionText.hpp"
#include "OrvaneApp/Views/OutcomeNotice.hpp"
#include "OrvaneApp/Views/RefreshScheduler.hpp"

#include <QVBoxLayout>

namespace orvane {

using namespace design;

LastActionBanner::LastActionBanner(AppModel& model, ActionArea area, QWidget* parent)
    : QWidget(parent), model_(model), area_(area),
      refresh_(new RefreshScheduler([this] { rebuild(); }, this)) {
    setObjectName(QStringLiteral("lastActionBanner"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    refresh_->follow(&model_.actionGate(), &ActionGate::workingDidChange);
    refresh_->follow(&model_.outcomes(), &OutcomeLog::lastActionsDidChange);
    // Fills the banner at once, from the state that already exists when the screen is made.
    rebuild();
}

void LastActionBanner::rebuild() {
    const OutcomeLog& outcomes = model_.outcomes();
    // Null means there is no outcome for this area. The values passed in its place below do not
    // show, because a missing message yields no notice.
    const LastAction* outcome = outcomes.of(area_);
    // An action another screen asked for runs and ends there.
    const auto content = lastActionBanner(model_.actionGate().askedIn() == area_,
                                          outcome ? std::optional(outcome->message) : std::nullopt,
                                          outcome ? outcome->details : std::vector<std::string>{},
                                          outcome ? outcome->kind : OutcomeKind::done);
    // Deleting the widget also takes it out of the layout. The pointer is cleared because the
    // `nothing` case leaves it unset, and both shown() and the lines after the switch read it.
    delete shown_;
    shown_ = nullptr;
    switch (content.kind) {
    case LastActionBannerContent::Kind::nothing:
        break;
    case LastActionBannerContent::Kind::working: {
        auto* card = new Card(std::nullopt, 14, this);
        card->content().addWidget(new BusyLabel(QString::fromUtf8(LastActionText::working)));
        shown_ = card;
        break;
    }
    case LastActionBannerContent::Kind::outcome: {
        NoticeView::Content notice;
        notice.kind = noticeKind(content.tone);
        notice.title = QString::fromStdString(content.title);
        notice.message = QString::fromStdString(content.message);
        // Captures the model and the area by value rather than the banner itself.
        notice.onDismiss = [model = &model_, area = area_] { model->outcomes().dismiss(area); };
        shown_ = new NoticeView(std::move(notice), this);
        break;
    }
    }
    if (shown_ != nullptr) {
        shown_->setObjectName(QStringLiteral("lastActionContent"));
        layout()->addWidget(shown_);
    }
    setVisible(shown_ != nullptr);
}

} // namespace orvane
