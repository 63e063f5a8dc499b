#pragma once
// The processes of the renders' desktop session, as the process sampler would report them on
// this system: every render's snapshot carries them, and its applications are their totals.

#include "OrvaneMetrics/Policies/ProtectionContext.hpp"
#include "OrvaneMetrics/Snapshots/ProcessSample.hpp"

#include <cstdint>
#include <vector>

namespace orvane::screens {

// The system's services, the shell, a browser with its content processes, an editor with a
// helper at more than one core, a terminal running a build, and Kestrin itself. Their processor
// shares add up to the snapshot's 23.4 % of eight cores.
std::vector<ProcessSample> sampleProcesses();

// The protection facts of that session, in place of the drawing process's own: the processes
// are the user's who draws the render, Kestrin is the session's kestrin-app, no window is
// known to be in front and nothing plays sound.
ProtectionContext sampleProtection();

// The editor's main process, and its helper that keeps more than a core busy.
inline constexpr std::int32_t sampleEditorPID = 3050;
inline constexpr std::int32_t sampleEditorHelperPID = 3071;

} // namespace orvane::screens
