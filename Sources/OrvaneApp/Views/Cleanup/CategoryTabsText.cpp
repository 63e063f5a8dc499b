#include "OrvaneApp/Views/Cleanup/CategoryTabsText.hpp"

#include "OrvaneCore/Text/Format.hpp"

#include <algorithm>

namespace orvane {

std::string tabBytes(std::int64_t bytes) {
    return Format::bytes(std::max<std::int64_t>(bytes, 0));
}

std::string tabItems(std::int64_t count) {
    return std::to_string(count) + " item" + (count == 1 ? "" : "s");
}

std::string tabAccessibleLabel(std::string_view title, std::int64_t bytes, std::int64_t count) {
    return std::string(title) + ", " + tabBytes(bytes) + ", " + tabItems(count);
}

} // namespace orvane
