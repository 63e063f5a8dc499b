#include "OrvaneApp/Views/Cleanup/BlockersLineText.hpp"

namespace orvane {

StopKind stopKind(bool stopRequested, bool isApplication) {
    if (stopRequested) {
        return StopKind::forced;
    }
    return isApplication ? StopKind::quit : StopKind::stop;
}

StopTexts stopTexts(StopKind kind, const RunningProcess& process) {
    static constexpr const char* politely = "Asks it to finish; an app can save first.";
    switch (kind) {
    case StopKind::forced:
        return {"Force stop", "Ends it at once, without letting it save.",
                "Force " + process.name + " to stop?",
                "It did not end when asked. Forcing it loses anything it has not saved."};
    case StopKind::quit:
        return {"Quit", politely, "Quit " + process.name + "?",
                "The app is asked to quit, as with Ctrl+Q; it may ask to save first."};
    case StopKind::stop:
        break;
    }
    return {"Stop", politely,
            "Stop " + process.name + " (process " + std::to_string(process.pid) + ")?",
            "Anything it is doing is interrupted and unsaved work in it is lost."};
}

std::string processDetail(const RunningProcess& process, const std::string& home) {
    std::string detail = "process " + std::to_string(process.pid);
    if (process.workingDirectory) {
        const std::string& folder = *process.workingDirectory;
        const bool inHome = !home.empty() && folder.size() > home.size() &&
                            folder.starts_with(home) && folder[home.size()] == '/';
        detail += " · working in " + (inHome ? "~" + folder.substr(home.size()) : folder);
    } else if (process.appBundle) {
        detail += " · uses this data";
    }
    return detail;
}

std::optional<std::string> moreProcessesText(std::size_t found) {
    if (found <= BlockersLineText::shownProcesses) {
        return std::nullopt;
    }
    return "and " + std::to_string(found - BlockersLineText::shownProcesses) + " more";
}

} // namespace orvane
