#pragma once
// The one page of a long list that a paged view shows, and a list without its repeats. Shared
// by every paged or de-duplicated list of the application, each with its own page size.

#include <cstddef>
#include <functional>
#include <span>
#include <unordered_set>
#include <vector>

namespace orvane {

// Where a page starts and ends (exclusive) in a list.
struct PageBounds {
    std::size_t start = 0;
    std::size_t end = 0;

    friend bool operator==(const PageBounds&, const PageBounds&) = default;
};

// Page `index` of `count` items, `size` a page. The whole list when it is empty or `size` is 0
// or less; an index past the last page gives the last page, so a list that shrinks never shows
// an empty page. `index` is never negative (pagers do not go below 0); a negative one counts
// as 0.
PageBounds pageBounds(std::size_t count, int index, int size);

// The items of that page, a view into `items`.
template <typename T> std::span<const T> page(std::span<const T> items, int index, int size) {
    const auto bounds = pageBounds(items.size(), index, size);
    return items.subspan(bounds.start, bounds.end - bounds.start);
}

// Each distinct element of `items` once, in the order of its first appearance; equality and
// hashing are the element type's own.
template <typename T, typename Hash = std::hash<T>>
std::vector<T> uniqued(std::span<const T> items) {
    std::unordered_set<T, Hash> seen;
    std::vector<T> kept;
    for (const T& item : items) {
        if (seen.insert(item).second) {
            kept.push_back(item);
        }
    }
    return kept;
}

template <typename T, typename Hash = std::hash<T>>
std::vector<T> uniqued(const std::vector<T>& items) {
    return uniqued<T, Hash>(std::span<const T>(items));
}

} // namespace orvane
