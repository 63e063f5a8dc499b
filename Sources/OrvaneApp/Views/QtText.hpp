#pragma once
// The presenters write their texts as UTF-8 in standard strings; Qt shows QStrings.

#include <QString>
#include <string>
#include <string_view>

namespace orvane {

inline QString toQString(const std::string& text) {
    return QString::fromStdString(text);
}

inline QString toQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline QString toQString(const char* text) {
    return QString::fromUtf8(text);
}

} // namespace orvane
