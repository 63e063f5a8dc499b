#pragma once

#include "OrvaneStorage/Safety/SafetyPolicy.hpp"

#include <string>
#include <sys/stat.h>

namespace orvane {

// Which way a chosen path leaves: through the user's own journalled executor, or through the
// system helper when only an administrator may move it; or not at all, when it is gone.
enum class RemovalRoute { gone, executor, administrator };

// Inside `home` everything goes to the executor, which judges it; outside, a path that belongs
// to another user, or that the policy places outside the allowed roots, needs an
// administrator. `status` receives the path's own lstat when it exists.
RemovalRoute removalRoute(const std::string& path, const std::string& home,
                          const SafetyPolicy& policy, struct stat& status);

} // namespace orvane
