#pragma once

#include <string>
#include <string_view>

// Paths typed on the command line.
namespace orvane::cli {

// "~" alone is `home`, "~/…" lies in it; any other text is kept as typed.
std::string expandingTilde(std::string_view typed, std::string_view home);

// The tilde expanded, made absolute against the working folder, "." and ".." components
// and repeated or trailing separators removed; symbolic links are not resolved, except that a
// path through the link to `home` (the running user's, resolved) is put below `home`.
std::string standardized(std::string_view typed, std::string_view home);

} // namespace orvane::cli
