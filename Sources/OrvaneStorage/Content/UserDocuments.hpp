#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Files and folders that are the user's own work, whichever application keeps them:
// documents, the books of an accounting program, the saves of a game, flash cards, brushes,
// presets, scripts and plug-ins made for a painting program, the worlds of Minecraft, the
// data of an Android system. A data folder that holds one loses more than settings when it
// goes.
namespace orvane::UserDocuments {

// Where a piece of the user's work lies, and what it is, in the words of a sentence
// ("your accounting books").
struct Work {
    std::string path;
    std::string what;
};

// What a file named `name` is of the user's work (letter case ignored): an office document
// or PDF, an accounting program's books ("*.gnucash", "*.kmy", "*.ledger", "*.beancount"), a
// game's save ("*.sav", "*.save", and names beginning "save"), or flash cards ("*.anki2");
// none for any other name.
std::optional<std::string> workNamed(std::string_view name);
bool isDocumentName(std::string_view name);

// What the folder `path` is of the user's work by its name and the names of the folders
// that hold it (Krita's "paintoppresets", GIMP's "scripts" of a version, a Minecraft
// instance's "saves", Waydroid's "data"), when it holds anything; none otherwise.
std::optional<std::string> workFolder(const std::string& path);

// The first such file or folder at or below the folder `path`, breadth first in name order,
// not following links, after at most `maxEntries` entries; none when there is none.
std::optional<Work> firstInside(const std::string& path, std::int64_t maxEntries);

// The work the item at `path` is, for a file, or holds, for a folder (`firstInside`).
std::optional<Work> heldBy(const std::string& path, bool isFolder, std::int64_t maxEntries);

} // namespace orvane::UserDocuments
