#pragma once

#include "Platform/DesktopEntry.hpp"
#include "Platform/PlaceMap.hpp"
#include "Platform/ProgramApplicationMap.hpp"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::platform {

// One application a desktop entry installs, as far as a running process is concerned.
struct DesktopApplication {
    // The desktop-file id, without ".desktop".
    std::string id;
    std::string name;
    // The entry's Icon: a theme icon name or an image file's path.
    std::optional<std::string> icon;
    // The entry's path in its folder, as found there (a flatpak's is a link).
    std::string entryPath;
    // The program its Exec line starts, found on PATH.
    std::optional<std::string> program;
    // The flatpak id or the snap name it runs as.
    std::optional<std::string> sandboxID;

    friend bool operator==(const DesktopApplication&, const DesktopApplication&) = default;
};

// The desktop-entry folders of a user's desktop, in the order the desktop looks an id up:
// the user's own, then the user's and the system's flatpak exports, then the system's.
std::vector<std::string> desktopEntryFolders(const PlaceMap& places);
// Where entries that are symbolic links may lead: the flatpak installations, the system's and
// the add-on software's trees, the snap folder and the user's data folder.
std::vector<std::string> desktopEntryLinkRoots(const PlaceMap& places);

// Calls `visit` with the id, path and contents of every desktop entry of `folders`, and a few
// levels down of their subfolders (whose names are part of the id: "kde4/kate.desktop" is
// "kde4-kate"), in folder order and by name. The first readable entry of an id is the one
// that counts, even a hidden one, as the desktop's own menus read them.
void forEachDesktopEntry(
    const std::vector<std::string>& folders, const std::vector<std::string>& linkRoots,
    const std::function<void(std::string id, const std::string& path, const DesktopEntry&)>& visit);

// Whether an entry installs an application that is there: an application entry, not hidden
// (deleted), whose TryExec program (where it names one) exists.
bool installsApplication(const DesktopEntry& entry);
// The program an entry's Exec line starts, found on PATH; nothing when it is found nowhere.
std::optional<std::string> entryProgram(const DesktopEntry& entry);

// The installed desktop applications, looked up for a running process: by the ids the
// system records for it (its flatpak, its systemd scope, its snap) or by its program.
class DesktopApplicationIndex {
public:
    DesktopApplicationIndex() = default;
    explicit DesktopApplicationIndex(std::vector<DesktopApplication> applications);

    // The applications of the entries of `folders`.
    static DesktopApplicationIndex read(const std::vector<std::string>& folders,
                                        const std::vector<std::string>& linkRoots);
    // The applications of the running user's desktop.
    static DesktopApplicationIndex readInstalled();

    // The application of a process: the first of `applicationIDs` (flatpak id, unit id or snap
    // name, letter case ignored) that names one, else the first application whose program
    // `executable` is or lies in the folder of. Nothing when none does; a flatpak or snap
    // launcher is nobody's program.
    const DesktopApplication* find(const std::vector<std::string>& applicationIDs,
                                   std::string_view executable) const;

    const std::vector<DesktopApplication>& applications() const { return applications_; }

private:
    std::vector<DesktopApplication> applications_;
    // Lower-case desktop-file ids and sandbox ids to their application's index.
    std::map<std::string, std::size_t> byID_;
    ProgramApplicationMap programs_;
};

} // namespace orvane::platform
