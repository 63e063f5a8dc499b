#pragma once

#include <string_view>

namespace orvane {

// The SHA-256 of the charge daemon executable this build made (64 lower-case hexadecimal
// digits), recorded when it was built, so that a front end installs that daemon and no file
// put in its place. The build generates the definition from the daemon itself; a program
// that installs the daemon links the target OrvaneChargeDaemonDigest.
std::string_view builtChargeDaemonDigest();

} // namespace orvane
