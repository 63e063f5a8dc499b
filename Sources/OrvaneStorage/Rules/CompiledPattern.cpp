/*
 * Turns a rule's text into folded path components and tests paths against them, one component at a
 * time. `compile` expands "~", validates the text and splits it; `componentsOf` splits a path with
 * the same helper and the same folding, which is what makes the two comparable.
 * `matchedPrefixLength` then lines both lists up, lets `glob` decide each pair, and answers with a
 * depth counted in path components.
 */
#include "OrvaneStorage/Rules/CompiledPattern.hpp"

#include "OrvaneStorage/Rules/Internal/MatchText.hpp"

namespace orvane {
namespace {

// Empty segments are dropped, so "/a//b/" gives "a" and "b". The views point into `text`, which
// must outlive them.
std::vector<std::string_view> segments(std::string_view text) {
    std::vector<std::string_view> result;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t slash = std::min(text.find('/', start), text.size());
        if (slash > start) {
            result.push_back(text.substr(start, slash - start));
        }
        // Without a further slash, `slash` is the text's size, so `start` becomes size + 1 and the
        // loop ends.
        start = slash + 1;
    }
    return result;
}

} // namespace

CompiledPattern::CompiledPattern(bool anyDepth, std::vector<Component> components)
    : anyDepth_(anyDepth), components_(std::move(components)) {}

std::optional<CompiledPattern> CompiledPattern::compile(std::string_view text,
                                                        std::string_view home) {
    std::string expanded;
    if (text == "~") {
        expanded = home;
    } else if (text.substr(0, 2) == "~/") {
        // `substr(1)` keeps the slash: "~/x" with the home "/home/u" becomes "/home/u/x".
        expanded = std::string(home) + std::string(text.substr(1));
    } else {
        expanded = text;
    }
    std::string_view rest = expanded;
    bool anyDepth = false;
    if (rest.substr(0, 3) == "**/") {
        rest.remove_prefix(3);
        anyDepth = true;
    } else if (rest.empty() || rest.front() != '/') {
        return std::nullopt;
    }
    std::vector<Component> components;
    for (const std::string_view segment : segments(rest)) {
        if (segment == "**" || segment == "..") {
            return std::nullopt;
        }
        components.push_back(component(MatchText::folded(segment)));
    }
    if (components.empty()) {
        return std::nullopt;
    }
    return CompiledPattern(anyDepth, std::move(components));
}

CompiledPattern::Component CompiledPattern::component(std::string_view text) {
    return Component{std::string(text), MatchText::characters(text)};
}

std::vector<CompiledPattern::Component> CompiledPattern::componentsOf(std::string_view path) {
    std::vector<Component> result;
    for (const std::string_view segment : segments(path)) {
        result.push_back(component(MatchText::folded(segment)));
    }
    return result;
}

bool CompiledPattern::glob(std::string_view pattern, std::string_view text) {
    return glob(component(pattern), component(text));
}

bool CompiledPattern::glob(const Component& pattern, const Component& text) {
    const auto& p = pattern.characters;
    const auto& t = text.characters;
    std::size_t pi = 0;
    std::size_t ti = 0;
    std::optional<std::size_t> star;
    std::size_t mark = 0;
    while (ti < t.size()) {
        // The star first stands for an empty run; `star` and `mark` remember where to resume if
        // that is too short.
        if (pi < p.size() && p[pi] == "*") {
            star = pi;
            mark = ti;
            ++pi;
        } else if (pi < p.size() && (p[pi] == "?" || p[pi] == t[ti])) {
            ++pi;
            ++ti;
        } else if (star) {
            // Lets the last star take one more character and retries what follows it. For "a*c" on
            // "abc", "c" first fails on "b", `mark` goes from 1 to 2, and "c" then matches.
            ++mark;
            ti = mark;
            pi = *star + 1;
        } else {
            return false;
        }
    }
    // Stars left over at the end of the text match an empty run.
    while (pi < p.size() && p[pi] == "*") {
        ++pi;
    }
    return pi == p.size();
}

std::vector<std::string> CompiledPattern::components() const {
    std::vector<std::string> texts;
    texts.reserve(components_.size());
    for (const Component& c : components_) {
        texts.push_back(c.text);
    }
    return texts;
}

std::optional<std::size_t>
CompiledPattern::matchedPrefixLength(const std::vector<Component>& path) const {
    const std::size_t n = components_.size();
    // Besides rejecting short paths, this keeps the indexing in `matchesAt` in range and the
    // unsigned subtraction below from wrapping.
    if (path.size() < n) {
        return std::nullopt;
    }
    const auto matchesAt = [&](std::size_t start) {
        for (std::size_t i = 0; i < n; ++i) {
            if (!glob(components_[i], path[start + i])) {
                return false;
            }
        }
        return true;
    };
    if (!anyDepth_) {
        return matchesAt(0) ? std::optional<std::size_t>(n) : std::nullopt;
    }
    // The decrement inside the condition lets an unsigned counter reach 0. With 5 path components
    // and n = 2 the starts tried are 3, 2, 1, 0, so the deepest match is found first.
    for (std::size_t start = path.size() - n + 1; start-- > 0;) {
        if (matchesAt(start)) {
            return start + n;
        }
    }
    return std::nullopt;
}

std::optional<std::size_t>
CompiledPattern::matchedPrefixLength(const std::vector<std::string>& lowered) const {
    std::vector<Component> path;
    path.reserve(lowered.size());
    for (const std::string& text : lowered) {
        // `component` does not fold, so the caller's texts must be folded already.
        path.push_back(component(text));
    }
    return matchedPrefixLength(path);
}

std::size_t CompiledPattern::literalCharacters() const {
    std::size_t count = 0;
    for (const Component& c : components_) {
        for (const std::string& character : c.characters) {
            if (character != "*" && character != "?") {
                ++count;
            }
        }
    }
    return count;
}

} // namespace orvane
