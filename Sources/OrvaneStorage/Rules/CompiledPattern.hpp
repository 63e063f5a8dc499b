#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// One rule pattern compiled for a home folder. Matching works on whole path components,
// ignores letter case (full Unicode lower-casing) and treats canonically equivalent texts as
// equal; "*" stands for any run of user-perceived characters within a component, "?" for
// exactly one.
//
// Invariant: `components` is never empty and holds no component that is exactly "**" or
// "..".
class CompiledPattern {
public:
    // One component as matching sees it: its text and its user-perceived characters.
    struct Component {
        std::string text;
        std::vector<std::string> characters;
    };

    // `text` with "~" standing for `home`; "**/" in front makes it match at any depth. No
    // value for a text that is not absolute after that, has no components, or holds a "**"
    // component elsewhere or a ".." component.
    static std::optional<CompiledPattern> compile(std::string_view text, std::string_view home);

    // Whether one component text matches one pattern component; both lower-cased.
    static bool glob(std::string_view pattern, std::string_view text);
    static bool glob(const Component& pattern, const Component& text);

    // The components of a path, folded for matching.
    static std::vector<Component> componentsOf(std::string_view normalisedPath);
    static Component component(std::string_view text);

    bool anyDepth() const { return anyDepth_; }
    std::vector<std::string> components() const;
    std::size_t componentCount() const { return components_.size(); }
    const Component& componentAt(std::size_t index) const { return components_[index]; }

    // The number of leading path components the pattern covers (1 to the number of path
    // components), or none. An any-depth pattern takes its deepest match.
    std::optional<std::size_t> matchedPrefixLength(const std::vector<Component>& path) const;
    std::optional<std::size_t> matchedPrefixLength(const std::vector<std::string>& lowered) const;

    // Characters of all components that are neither "*" nor "?".
    std::size_t literalCharacters() const;

private:
    CompiledPattern(bool anyDepth, std::vector<Component> components);

    bool anyDepth_;
    std::vector<Component> components_;
};

} // namespace orvane
