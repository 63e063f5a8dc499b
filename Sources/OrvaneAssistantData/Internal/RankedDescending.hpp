#pragma once

#include <algorithm>
#include <vector>

namespace orvane {

// Pointers to the elements of `items` ordered by `key`, highest first; equal keys keep the
// order of `items`. The pointers live as long as `items` is unchanged.
template <typename Item, typename Key>
std::vector<const Item*> rankedDescending(const std::vector<Item>& items, Key key) {
    std::vector<const Item*> order;
    order.reserve(items.size());
    for (const auto& item : items) {
        order.push_back(&item);
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](const Item* lhs, const Item* rhs) { return key(*lhs) > key(*rhs); });
    return order;
}

} // namespace orvane
