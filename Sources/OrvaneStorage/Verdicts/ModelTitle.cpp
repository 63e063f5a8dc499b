/*
 * Turns a data category into a fixed English title through a single switch, keeping no state and
 * allocating nothing.
 */
#include "OrvaneStorage/Verdicts/ModelTitle.hpp"

namespace orvane {

// The view points at a string literal, so it stays valid for the whole run and the caller has
// nothing to keep alive. A title put together at run time could not be returned this way, because
// its buffer would be gone on return.
std::string_view modelTitle(DataCategory category) {
    switch (category) {
    case DataCategory::cache:
        return "Cache";
    case DataCategory::log:
        return "Logs";
    case DataCategory::buildArtifact:
        return "Build output";
    case DataCategory::packageCache:
        return "Package cache";
    case DataCategory::downloadedModel:
        return "Downloaded model";
    case DataCategory::simulator:
        return "Simulator data";
    case DataCategory::containerImage:
        return "Container image";
    case DataCategory::temporary:
        return "Temporary files";
    case DataCategory::trash:
        return "Trash";
    case DataCategory::installer:
        return "Installer";
    case DataCategory::backup:
        return "Backup";
    case DataCategory::appBinary:
        return "Installed software";
    case DataCategory::appState:
        return "Application data";
    case DataCategory::preferences:
        return "Preferences";
    case DataCategory::sharedContainer:
        return "Shared container";
    case DataCategory::userDocument:
        return "Your documents";
    case DataCategory::media:
        return "Media library";
    case DataCategory::repository:
        return "Source repository";
    case DataCategory::database:
        return "Database";
    case DataCategory::containerVolume:
        return "Container volume";
    case DataCategory::conversationHistory:
        return "Conversation history";
    case DataCategory::agentState:
        return "Agent state";
    case DataCategory::credentials:
        return "Credentials";
    case DataCategory::projectState:
        return "Project state";
    case DataCategory::system:
        return "System data";
    case DataCategory::unknown:
        return "Unclassified";
    }
    // Reached only by a value that no case names, such as an integer cast to the enum; it gets the
    // same title as `unknown`. As the switch has no default label, a compiler that checks switches
    // over enums can point out a category added without a title.
    return "Unclassified";
}

} // namespace orvane
