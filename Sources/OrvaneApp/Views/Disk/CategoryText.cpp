/*
 * Maps each storage category to the fixed title the user reads, through one switch over string
 * literals. The returned view therefore stays valid for the whole run and nobody has to own it.
 */
#include "OrvaneApp/Views/Disk/CategoryText.hpp"

namespace orvane {

// The titles are also built into sentences: "Search in Caches", "3 items of Caches" and,
// lower-cased, "Collecting caches". A new or changed title has to read well in those places too,
// so keep it a short noun phrase without a full stop.
std::string_view title(DataCategory category) {
    // A switch without a default, so a category added later fails to build until named here.
    switch (category) {
    case DataCategory::cache:
        return "Caches";
    case DataCategory::log:
        return "Logs";
    case DataCategory::buildArtifact:
        return "Build artifacts";
    case DataCategory::packageCache:
        return "Package caches";
    case DataCategory::downloadedModel:
        return "Downloaded AI models";
    case DataCategory::simulator:
        return "Simulators";
    case DataCategory::containerImage:
        return "Container images";
    case DataCategory::temporary:
        return "Temporary files";
    case DataCategory::trash:
        return "Trash";
    case DataCategory::installer:
        return "Installers";
    case DataCategory::backup:
        return "Backups";
    case DataCategory::appBinary:
        return "Applications";
    case DataCategory::appState:
        return "App data";
    case DataCategory::preferences:
        return "Preferences";
    case DataCategory::sharedContainer:
        return "Shared app data";
    case DataCategory::userDocument:
        return "Documents";
    case DataCategory::media:
        return "Media";
    case DataCategory::repository:
        return "Repositories";
    case DataCategory::database:
        return "Databases";
    case DataCategory::containerVolume:
        return "Container volumes";
    case DataCategory::conversationHistory:
        return "Conversation history";
    case DataCategory::agentState:
        return "AI agent state";
    case DataCategory::credentials:
        return "Credentials";
    case DataCategory::projectState:
        return "Project state";
    case DataCategory::system:
        return "System";
    case DataCategory::unknown:
        return "Unclassified";
    }
    // Reached only by a value that matches no enumerator, such as a bad cast from a number. It
    // gets the same title as unknown, so the caller still has text to show.
    return "Unclassified";
}

} // namespace orvane
