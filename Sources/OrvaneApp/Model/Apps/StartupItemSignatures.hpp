#pragma once

#include "OrvaneMetrics/SystemHealth/StartupItems.hpp"

#include <string>

namespace orvane {

// Who vouches for the start-up items' programs, told as the installed applications are: by
// the package that installed each program and the repository it came from
// (InstallationSignatureReader), read again only when the package records or a program
// changed (ProgramSignatureCache). A program that cannot be examined is "unreadable", as
// CodeSignature says.
StartupItems::SignatureCheck startupItemSignatures(const std::string& home);

} // namespace orvane
