#pragma once
// The kinds of notice a screen shows about its state, and how each is marked.

#include "OrvaneApp/Design/Theme.hpp"

namespace orvane::design {

enum class NoticeKind { unsupported, permission, empty, info, warning };

struct NoticeMarking {
    const char* symbol;
    DynamicColour symbolColour;
    DynamicColour fill;
    // The opacity the fill is laid at (the tinted kinds use a faint wash of their colour).
    double fillOpacity;
};

NoticeMarking noticeMarking(NoticeKind kind);

} // namespace orvane::design
