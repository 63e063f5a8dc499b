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

LastActionBanner::LastActionBanner(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model), refresh_(new RefreshScheduler([this] { rebuild(); }, this)) {
    setObjectName(QStringLiteral("lastActionBanner"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    refresh_->follow(&model_, &AppModel::storageDidChange);
    rebuild();
}

void LastActionBanner::rebuild() {
    const auto& storage = model_.storage();
    const auto content =
        lastActionBanner(storage.working, storage.lastResult, storage.lastResultDetails);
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
        notice.title = QString::fromUtf8(LastActionText::title);
        notice.message = QString::fromStdString(content.message);
        notice.onDismiss = [model = &model_] {
            model->mutateStorage([](StorageState& state) {
                state.lastResult.reset();
                state.lastResultDetails.clear();
            });
        };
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
