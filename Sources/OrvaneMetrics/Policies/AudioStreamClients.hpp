#pragma once

#include "OrvaneMetrics/SystemHealth/PowerHistory.hpp"

#include <cstdint>
#include <set>
#include <string_view>

// The processes with an open PipeWire or PulseAudio stream (playback or capture): the
// sound server holds the device, so its clients never open one themselves. Asks the
// PipeWire server through "pw-dump" and, where that gives nothing, a PulseAudio server
// (or PipeWire's PulseAudio service) through "pactl". No server, no tool or another user's
// session gives no processes. Never throws.
namespace orvane::AudioStreamClients {

std::set<std::int32_t>
list(const PowerHistory::ToolRunner& run = PowerHistory::defaultToolRunner());

// The "application.process.id" of every stream node ("media.class" "Stream/…") in the
// JSON that "pw-dump" prints.
std::set<std::int32_t> fromPipeWireDump(std::string_view json);

// The "application.process.id" properties in the text of "pactl list sink-inputs" or
// "pactl list source-outputs".
std::set<std::int32_t> fromPulseList(std::string_view text);

} // namespace orvane::AudioStreamClients
