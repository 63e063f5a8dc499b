#pragma once

#include "OrvaneStorage/Verdicts/ModelCandidate.hpp"

namespace orvane {

// Whether a model candidate comes from the privacy-protected folders: an attachment age
// group (evidence kind "file set") or an identical copy (a signal beginning "identical copy
// of"). Their own load gathers and replaces them; list rebuilds keep them meanwhile.
// (Kept apart from Qt headers, whose `signals` keyword would hide the evidence's member.)
bool isProtectedFolderCandidate(const ModelCandidate& candidate);

} // namespace orvane
