#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace orvane {

// `texts` one after another with `separator` between each two (nothing for none).
std::string joined(std::span<const std::string> texts, std::string_view separator);
// The same of the first `most` texts only.
std::string joined(std::span<const std::string> texts, std::string_view separator,
                   std::size_t most);

} // namespace orvane
