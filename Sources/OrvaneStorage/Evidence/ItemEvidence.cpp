#include "OrvaneStorage/Evidence/ItemEvidence.hpp"

#include <cmath>
#include <string_view>

namespace orvane {

namespace {

int sizeClass(std::int64_t bytes) {
    if (bytes < 1) {
        return 0;
    }
    return static_cast<int>(std::log2(static_cast<double>(bytes)));
}

int ageClass(int days) {
    if (days < 7) {
        return 0;
    }
    if (days < 30) {
        return 1;
    }
    if (days < 180) {
        return 2;
    }
    if (days < 365) {
        return 3;
    }
    return 4;
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string result;
    for (const auto& part : parts) {
        if (&part != &parts.front()) {
            result += separator;
        }
        result += part;
    }
    return result;
}

} // namespace

std::string ItemEvidence::cacheKey() const {
    const std::vector<std::string> fields{
        path,
        kind,
        std::to_string(sizeClass(sizeBytes)),
        std::to_string(ageClass(modifiedDays)),
        ownerApp.value_or("-"),
        ownerInstalled ? (*ownerInstalled ? "true" : "false") : "-",
        inUse ? "true" : "false",
        rule.value_or("-"),
        joined(signals, "|"),
        joined(children, "|"),
    };
    return joined(fields, "\x01");
}

} // namespace orvane
