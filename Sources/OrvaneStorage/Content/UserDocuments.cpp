/*
 * Decides whether a file or folder holds the user's own work and names that work in a phrase.
 * heldBy() sends a file to workNamed(), which looks at its name, and a folder to firstInside(),
 * which tries workFolder() on the folder itself and then applies both rules to what lies below.
 * File contents are never read, and nothing is kept between calls. A folder that cannot be opened
 * counts as holding nothing.
 */
#include "OrvaneStorage/Content/UserDocuments.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneCore/Text/LetterCase.hpp"
#include "Platform/DirectoryStream.hpp"

#include <algorithm>
#include <array>
#include <dirent.h>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace orvane::UserDocuments {

namespace {

using Ending = std::pair<std::string_view, std::string_view>;

// Endings are compared with a lower-cased name, so they must be written in lower case. Each has a
// single dot, at its start, so none is the tail of another and their order does not matter:
// "a.docx" does not match ".doc".
constexpr std::array<Ending, 22> workEndings{{
    {".odt", "your own documents"},        {".ods", "your own documents"},
    {".odp", "your own documents"},        {".odg", "your own documents"},
    {".doc", "your own documents"},        {".docx", "your own documents"},
    {".xls", "your own documents"},        {".xlsx", "your own documents"},
    {".ppt", "your own documents"},        {".pptx", "your own documents"},
    {".pdf", "your own documents"},        {".rtf", "your own documents"},
    {".pages", "your own documents"},      {".numbers", "your own documents"},
    {".gnucash", "your accounting books"}, {".kmy", "your accounting books"},
    {".ledger", "your accounting books"},  {".beancount", "your accounting books"},
    {".sav", "your saved games"},          {".save", "your saved games"},
    {".savegame", "your saved games"},     {".anki2", "your flash cards"},
}};

// A folder of the user's work, by its name and the names of the one or two folders above
// it ("" for any): what a painting program keeps of the user's making beside its settings,
// a game launcher's worlds, an Android system's data.
struct WorkFolder {
    std::string_view name;
    std::string_view parent;
    std::string_view grandparent;
    std::string_view what;
};

// Names here must be lower case too. The "gimp" rows name the grandparent because one folder may
// lie between, as in "GIMP/2.10/brushes", while the "krita" rows need the folder directly inside.
constexpr std::array<WorkFolder, 14> workFolders{{
    {"paintoppresets", "", "", "your own brush presets"},
    {"brushes", "krita", "", "your own brushes"},
    {"patterns", "krita", "", "your own patterns"},
    {"gradients", "krita", "", "your own gradients"},
    {"palettes", "krita", "", "your own palettes"},
    {"brushes", "", "gimp", "your own brushes"},
    {"scripts", "", "gimp", "your own scripts"},
    {"plug-ins", "", "gimp", "your own plug-ins"},
    {"patterns", "", "gimp", "your own patterns"},
    {"gradients", "", "gimp", "your own gradients"},
    {"palettes", "", "gimp", "your own palettes"},
    {"saves", ".minecraft", "", "your Minecraft worlds"},
    {"saves", "minecraft", "", "your Minecraft worlds"},
    {"data", "waydroid", "", "the Android system's data: its messages, photos and apps"},
}};

// The names of the folder `path` and of the two folders above it, lower-cased.
std::array<std::string, 3> lastNames(const std::string& path) {
    std::array<std::string, 3> names;
    // Works on the path's text, nearest folder first, the order in which workFolder() unpacks the
    // names. Where no parent is left, "/" stands in for it.
    std::string folder = path;
    for (std::string& name : names) {
        name = lowercased(PathUtil::lastComponent(folder));
        folder = PathUtil::parent(folder).value_or("/");
    }
    return names;
}

// One entry of any type is enough, hidden ones included, so the reading stops at the first name
// that is neither "." nor "..".
bool holdsAnything(const std::string& folder) {
    const platform::DirectoryStream stream(::opendir(folder.c_str()));
    if (!stream) {
        return false;
    }
    while (const struct dirent* entry = ::readdir(stream.get())) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            return true;
        }
    }
    return false;
}

} // namespace

std::optional<std::string> workNamed(std::string_view name) {
    const std::string lower = lowercased(name);
    // This comes before the endings and needs none: "Save01.dat" is a saved game, and so is
    // "saved.pdf".
    if (lower.starts_with("save")) {
        return "your saved games";
    }
    for (const auto& [ending, what] : workEndings) {
        if (lower.ends_with(ending)) {
            return std::string(what);
        }
    }
    return std::nullopt;
}

bool isDocumentName(std::string_view name) {
    return workNamed(name).has_value();
}

std::optional<std::string> workFolder(const std::string& path) {
    const auto [name, parent, grandparent] = lastNames(path);
    for (const WorkFolder& folder : workFolders) {
        if (folder.name != name || (!folder.parent.empty() && folder.parent != parent) ||
            (!folder.grandparent.empty() && folder.grandparent != grandparent)) {
            continue;
        }
        // A folder with a matching name but no entries is not reported, so a program's freshly
        // made, empty "brushes" folder does not count as work.
        if (holdsAnything(path)) {
            return std::string(folder.what);
        }
    }
    return std::nullopt;
}

// Walks level by level, so a find nearer the top comes before a deeper one. An empty answer does
// not prove that there is no work: the entry limit may have been reached, or a folder could not be
// read.
std::optional<Work> firstInside(const std::string& path, std::int64_t maxEntries) {
    if (auto what = workFolder(path)) {
        return Work{path, std::move(*what)};
    }
    std::vector<std::string> level{path};
    std::int64_t seen = 0;
    while (!level.empty()) {
        std::vector<std::string> next;
        for (const std::string& folder : level) {
            const platform::DirectoryStream stream(::opendir(folder.c_str()));
            if (!stream) {
                continue;
            }
            std::vector<std::string> names;
            while (const struct dirent* entry = ::readdir(stream.get())) {
                const std::string_view name = entry->d_name;
                if (name != "." && name != "..") {
                    names.emplace_back(name);
                }
            }
            // The order of readdir is unspecified; sorting makes both the find and the point where
            // the limit strikes repeatable for an unchanged folder.
            std::sort(names.begin(), names.end());
            for (const std::string& name : names) {
                // Entries of every type count, across all levels. With a limit of 2, a folder
                // holding "a", "b" and "c.pdf" gives nothing, because "c.pdf" is the third.
                if (++seen > maxEntries) {
                    return std::nullopt;
                }
                const std::string child = folder + "/" + name;
                struct stat status {};
                // lstat does not follow links, so a linked file or folder below the start matches
                // neither branch, and a link back to a parent cannot make the walk circle.
                if (::lstat(child.c_str(), &status) != 0) {
                    continue;
                }
                if (S_ISREG(status.st_mode)) {
                    if (auto what = workNamed(name)) {
                        return Work{child, std::move(*what)};
                    }
                } else if (S_ISDIR(status.st_mode)) {
                    if (auto what = workFolder(child)) {
                        return Work{child, std::move(*what)};
                    }
                    // Queued for the next level, after the rest of this one.
                    next.push_back(child);
                }
            }
        }
        level = std::move(next);
    }
    return std::nullopt;
}

// The caller says whether the path is a folder; this is not checked on disk. For a file the name
// alone decides and the entry limit plays no part.
std::optional<Work> heldBy(const std::string& path, bool isFolder, std::int64_t maxEntries) {
    if (isFolder) {
        return firstInside(path, maxEntries);
    }
    auto what = workNamed(PathUtil::lastComponent(path));
    return what ? std::optional(Work{path, std::move(*what)}) : std::nullopt;
}

} // namespace orvane::UserDocuments
