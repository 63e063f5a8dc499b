#include "OrvaneApp/Views/Cleanup/LastActionBanner.hpp"

#include "OrvaneApp/Design/BusyLabel.hpp"
#include "OrvaneApp/Design/Card.hpp"
#include "OrvaneApp/Design/NoticeView.hpp"
#include "OrvaneApp/Model/AppModel.hpp"
#include "OrvaneApp/Views/Cleanup/LastActionText.hpp"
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
    refresh_->follow(&model_, &AppModel::storageDidChange);
    refresh_->follow(&model_, &AppModel::lastActionsDidChange);
    rebuild();
}

void LastActionBanner::rebuild() {
    const auto& storage = model_.storage();
    const LastAction* action = model_.lastActions().of(area_);
    const auto content =
        area_ == ActionArea::cleanup
            ? lastActionBanner(storage.working, storage.lastResult, storage.lastResultDetails,
                               storage.lastResultProblem)
            : lastActionBanner(storage.working,
                               action ? std::optional<std::string>(action->message) : std::nullopt,
                               action ? action->details : std::vector<std::string>{},
                               action != nullptr && action->problem);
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
        notice.kind = content.warning ? NoticeKind::warning : NoticeKind::info;
        notice.title = QString::fromStdString(content.title);
        notice.message = QString::fromStdString(content.message);
        notice.onDismiss = [model = &model_, area = area_] { model->dismissLastAction(area); };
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
