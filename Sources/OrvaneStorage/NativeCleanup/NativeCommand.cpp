/*
 * Holds the fixed table of clean-up commands and looks entries up by identifier. Callers receive a
 * reference into that one table, so the executable, both argument lists and the user-facing texts
 * for a command come from the same entry. Executable and arguments are stored apart, and
 * commandLine joins them only as text.
 */
#include "OrvaneStorage/NativeCleanup/NativeCommand.hpp"

#include <array>

namespace orvane {
namespace {

using Arguments = std::vector<std::string>;

// Built on the first call, which C++ makes thread-safe, and kept until the program ends, so
// references into it stay valid. The array size must grow with the entries: too many fail to
// compile, while too few leave value-initialised ones at the end. The pnpm and Yarn entries have
// no dry run, and the two docker entries share theirs.
const std::array<NativeCommand, 9>& table() {
    static const std::array<NativeCommand, 9> commands = {{
        {NativeCommandID::brewCleanup,
         "brew",
         {"cleanup", "--prune=all"},
         Arguments{"cleanup", "--prune=all", "--dry-run"},
         "Homebrew cleanup",
         "Removes old versions and cached downloads of installed formulae and casks."},
        {NativeCommandID::npmCacheClean,
         "npm",
         {"cache", "clean", "--force"},
         Arguments{"cache", "verify"},
         "npm cache clean",
         "Empties npm's download cache. The dry run only verifies and reports the cache."},
        {NativeCommandID::pnpmStorePrune,
         "pnpm",
         {"store", "prune"},
         std::nullopt,
         "pnpm store prune",
         "Removes packages no project references any more."},
        {NativeCommandID::yarnCacheClean,
         "yarn",
         {"cache", "clean"},
         std::nullopt,
         "Yarn cache clean",
         "Empties Yarn's package cache."},
        {NativeCommandID::pipCachePurge,
         "python3",
         {"-m", "pip", "cache", "purge"},
         Arguments{"-m", "pip", "cache", "info"},
         "pip cache purge",
         "Removes pip's wheel and HTTP cache."},
        {NativeCommandID::uvCacheClean,
         "uv",
         {"cache", "clean"},
         Arguments{"cache", "dir"},
         "uv cache clean",
         "Removes uv's package cache."},
        {NativeCommandID::simctlDeleteUnavailable,
         "/usr/bin/xcrun",
         {"simctl", "delete", "unavailable"},
         Arguments{"simctl", "list", "devices", "unavailable"},
         "Delete unavailable simulators",
         "Removes simulator devices whose runtime is no longer installed."},
        {NativeCommandID::dockerBuilderPrune,
         "docker",
         {"builder", "prune", "--force"},
         Arguments{"system", "df"},
         "Docker build cache prune",
         "Removes dangling build cache. Images, containers and volumes are not touched."},
        {NativeCommandID::dockerImagePruneDangling,
         "docker",
         {"image", "prune", "--force"},
         Arguments{"system", "df"},
         "Docker dangling image prune",
         "Removes untagged images no container uses. Volumes are never pruned by Kestrin."},
    }};
    return commands;
}

} // namespace

// Searches by the stored id, so the order of the entries need not follow the enumeration. A new
// identifier needs its own entry, or the search falls through to the first one, brewCleanup.
const NativeCommand& NativeCommand::of(NativeCommandID id) {
    for (const NativeCommand& command : table()) {
        if (command.id == id) {
            return command;
        }
    }
    return table().front(); // unreachable: the table has every case
}

// For pipCachePurge this gives "python3 -m pip cache purge". With no quoting, an argument
// containing a space would look like two.
std::string NativeCommand::commandLine() const {
    std::string line = executable;
    for (const std::string& argument : arguments) {
        line += ' ';
        line += argument;
    }
    return line;
}

} // namespace orvane
