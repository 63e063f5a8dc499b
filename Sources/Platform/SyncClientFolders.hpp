#pragma once

#include "Platform/PlaceMap.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The folders that the file-sync clients of this system keep in step with a server, for one
// home folder: the clients' default folders, and the folders their own configuration names,
// which is what holds for a folder the user set up anywhere (Nextcloud, ownCloud, Syncthing,
// Seafile, also installed as flatpaks). A change inside such a folder is carried to the
// server and every other device.
//
// Every file read here belongs to another program and is read as untrusted input: without
// following a final link, only when it is a regular file, and only up to a size cap. Nothing
// is written, and what cannot be read names no folder.
namespace orvane::platform::SyncClientFolders {

// Every such folder for the home folder of `places`, each an absolute, lexically normal path
// without a trailing slash, in a fixed order and without repeats: first the default folders,
// then those of the configuration.
std::vector<std::string> of(const PlaceMap& places);

// The folders ("localPath" of every synced folder of every account) of a Nextcloud or
// ownCloud client configuration, a Qt settings text ("nextcloud.cfg", "owncloud.cfg").
std::vector<std::string> qtSettingsLocalPaths(std::string_view text);

// The paths of the folders that a Syncthing "config.xml" shares, with a leading "~" taken as
// `home`. The template for new folders ("defaults") shares nothing and is not one of them.
std::vector<std::string> syncthingFolderPaths(std::string_view text, std::string_view home);

// Seafile's data folder, as its "seafile.ini" names it.
std::optional<std::string> seafileDataFolder(std::string_view text);

// The work trees of the libraries that Seafile's "repo.db" in `dataFolder` records.
std::vector<std::string> seafileWorktrees(const std::string& dataFolder);

} // namespace orvane::platform::SyncClientFolders
