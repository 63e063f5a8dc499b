/*
 * Maps each notice kind to its symbol and colours; neutral kinds get their fill at full strength,
 * the others a faint wash of the symbol's colour.
 */
#include "OrvaneApp/Design/NoticeKind.hpp"

namespace orvane::design {

NoticeMarking noticeMarking(NoticeKind kind) {
    switch (kind) {
    case NoticeKind::unsupported:
        return {"nosign", Theme::inkTertiary, Theme::well, 1};
    case NoticeKind::permission:
        return {"lock", Theme::warn, Theme::warn, 0.09};
    case NoticeKind::empty:
        return {"tray", Theme::inkTertiary, Theme::well, 1};
    case NoticeKind::info:
        return {"info.circle", Theme::info, Theme::info, 0.09};
    case NoticeKind::failure:
        return {"exclamationmark.octagon", Theme::bad, Theme::bad, 0.09};
    // Leaves for the return below, which also serves a value outside the enumerators.
    case NoticeKind::warning:
        break;
    }
    return {"exclamationmark.triangle", Theme::warn, Theme::warn, 0.09};
}

} // namespace orvane::design
