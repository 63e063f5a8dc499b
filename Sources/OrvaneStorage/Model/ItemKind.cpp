/*
 * Converts between ItemKind and its stored number, refusing numbers outside 0 to 4: 4 gives other,
 * while -1 and 5 give nothing.
 */
#include "OrvaneStorage/Model/ItemKind.hpp"

namespace orvane {

std::optional<ItemKind> itemKindFromNumber(std::int64_t number) {
    if (number < 0 || number > 4) {
        return std::nullopt;
    }
    return static_cast<ItemKind>(number);
}

std::int64_t toNumber(ItemKind kind) {
    return static_cast<std::int64_t>(kind);
}

bool isContainer(ItemKind kind) {
    return kind == ItemKind::directory || kind == ItemKind::package;
}

} // namespace orvane
