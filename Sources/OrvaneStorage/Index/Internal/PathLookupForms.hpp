#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// The texts under which a path is looked up in the index, in order: the path as given,
// then its composed (NFC) and decomposed (NFD) forms where their bytes differ from every
// text before them. A path whose bytes are not valid UTF-8 has no other form: repairing it
// first would look up a different name.
std::vector<std::string> pathLookupForms(std::string_view path);

} // namespace orvane
