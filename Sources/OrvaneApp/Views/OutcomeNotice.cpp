/*
 * Turns the recorded outcome of an action into the content of a notice. The shared banner rule
 * picks title, message and tone, and the tone decides the notice kind.
 */
#include "OrvaneApp/Views/OutcomeNotice.hpp"

#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Model/Shell/OutcomeLog.hpp"

namespace orvane {

using namespace design;

NoticeKind noticeKind(OutcomeTone tone) {
    switch (tone) {
    case OutcomeTone::information:
        return NoticeKind::info;
    case OutcomeTone::warning:
        return NoticeKind::warning;
    case OutcomeTone::failure:
        break;
    }
    // The failure case breaks to here, so a tone outside the listed cases is shown as a failure
    // too.
    return NoticeKind::failure;
}

NoticeView::Content outcomeNotice(const LastAction& outcome, std::function<void()> dismiss) {
    const auto banner = lastActionBanner(false, outcome.message, outcome.details, outcome.kind);
    NoticeView::Content content;
    content.kind = noticeKind(banner.tone);
    content.title = QString::fromStdString(banner.title);
    content.message = QString::fromStdString(banner.message);
    content.onDismiss = std::move(dismiss);
    return content;
}

std::optional<NoticeView::Content> areaOutcomeNotice(OutcomeLog& outcomes, ActionArea area) {
    const LastAction* outcome = outcomes.of(area);
    if (outcome == nullptr) {
        return std::nullopt;
    }
    // The log is captured by reference and must outlive the notice; the area is copied.
    return outcomeNotice(*outcome, [&outcomes, area] { outcomes.dismiss(area); });
}

} // namespace orvane
