#pragma once

#include "OrvaneCore/Records/DataCategory.hpp"

#include <string_view>

namespace orvane {

// Whether a file may hold a secret, by its category or its name (".env*", "id_*", "*.pem",
// "*.key", ".netrc", "credentials*", letter case ignored): no text of such a file is ever
// quoted to a model.
bool mayHoldSecret(std::string_view name, DataCategory category);

} // namespace orvane
