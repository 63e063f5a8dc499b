#pragma once

#include "Platform/PlaceMap.hpp"

#include <optional>
#include <string>
#include <vector>

namespace orvane {

// One known folder where a chat or mail application keeps the files of its conversations.
struct AttachmentStore {
    // Stable, lower case.
    std::string id;
    std::string title;
    std::string app;
    // Absolute folders to walk, in order.
    std::vector<std::string> roots;
    // When set, only files inside a folder of exactly this name somewhere below a root belong.
    std::optional<std::string> requiredComponent;
    // What these files are and what removing them costs.
    std::string note;

    // The seven known stores, in their fixed order, with their folders as they are here: each
    // macOS folder replaced by its places in `places` (kept as given where it has none); then
    // the stores of this system's applications, Geary's and Telegram Desktop's. Viber's
    // account folders here ("~/.ViberPC/<number>") join its store. Lists the parent folders
    // of the Viber, Telegram and Geary accounts and reads the snap's current revision, and
    // names only the Linux folders that are there.
    static std::vector<AttachmentStore> all(const platform::PlaceMap& places);
    // The same for `home` (no trailing slash) under this process's environment.
    static std::vector<AttachmentStore> all(const std::string& home);

    friend bool operator==(const AttachmentStore&, const AttachmentStore&) = default;
};

} // namespace orvane
