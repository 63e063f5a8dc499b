#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvane::platform {

// The two spellings of paths below the running user's home when a link leads to it
// ("/home → var/home"): through the link, as the environment names the home and a shell
// expands "~", and resolved, where the system works. Made for the home a caller works in;
// when that is the running user's resolved home, a path in the linked spelling is put in
// it. Links below the home are never resolved, so a walk still refuses them.
class HomeSpelling {
public:
    explicit HomeSpelling(std::string_view home);

    // `path` (absolute, normalised) below the linked spelling of the home, or that spelling
    // itself, put below the home; any other path as it is.
    std::string resolved(std::string path) const;

    friend bool operator==(const HomeSpelling&, const HomeSpelling&) = default;

private:
    std::string home_;
    std::optional<std::string> linked_;
};

} // namespace orvane::platform
