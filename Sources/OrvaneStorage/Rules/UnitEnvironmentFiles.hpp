#pragma once

#include <set>
#include <string>

// The files the user's own systemd units read their environment from (`EnvironmentFile=`),
// where a service's password for its backups or its API token is kept whatever the file is
// called. Only the home's unit folders are read, at most 1000 unit files of at most 64 KiB
// each, so that no home makes this slow; a unit that cannot be read names nothing.
namespace orvane::UnitEnvironmentFiles {

// The absolute, normalised paths named by the units in `home`'s "~/.config/systemd/user" and
// "~/.local/share/systemd/user" and their drop-in folders. The specifiers of a user's unit
// for its folders ("%h", "%E", "%S", "%C") are filled in; a path with any other is skipped,
// as is a pattern ("*", "?"), which names no one file.
std::set<std::string> of(const std::string& home);

} // namespace orvane::UnitEnvironmentFiles
