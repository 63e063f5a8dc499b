#pragma once
// The texts of the line under a proposal row that names the running programs holding the
// item: each process's second line, the three kinds of stop with their button, tooltip and
// confirmation, and the count of the processes beyond the first four.

#include "OrvaneStorage/Inventory/RunningProcess.hpp"

#include <cstddef>
#include <optional>
#include <string>

namespace orvane {

namespace BlockersLineText {
inline constexpr const char* clear = "Nothing is working in it any more: it can be deleted now.";
inline constexpr const char* cancel = "Cancel";
// How many processes get a row of their own.
inline constexpr std::size_t shownProcesses = 4;
} // namespace BlockersLineText

// Forced once a stop was asked for the process; quit for a desktop application; stop for any
// other process.
enum class StopKind { forced, quit, stop };
StopKind stopKind(bool stopRequested, bool isApplication);

struct StopTexts {
    std::string button;
    std::string tooltip;
    std::string title;
    std::string message;

    friend bool operator==(const StopTexts&, const StopTexts&) = default;
};
StopTexts stopTexts(StopKind kind, const RunningProcess& process);

// "process 4120 · working in ~/Projects/app", "process 4120 · uses this data" or
// "process 4120". A folder inside `home` is written from "~"; the home folder itself in full.
std::string processDetail(const RunningProcess& process, const std::string& home);

// "and 2 more" when more than four processes were found, otherwise none.
std::optional<std::string> moreProcessesText(std::size_t found);

} // namespace orvane
