/*
 * Turns an autostart entry on or off by editing the user's copy, or a new copy made from the
 * system entry. The chosen source is read, passed through GLib's key-file writer with the switch
 * keys changed, then written back whole, or the copy is deleted when it no longer differs from the
 * system entry. The result is judged last from the entry now in effect, so a change that did not
 * take hold ends in an exception.
 */
#include "Platform/AutostartSwitch.hpp"

#include "Platform/DesktopEntry.hpp"
#include "Platform/ErrorMessage.hpp"
#include "Platform/FileDescriptor.hpp"
#include "Platform/FullIO.hpp"
#include "Platform/Internal/GLibOwners.hpp"
#include "Platform/QuotedName.hpp"
#include "Platform/SystemFiles.hpp"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <glib.h>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::platform {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t maximumEntryBytes = 1024 * 1024;
constexpr const char* group = "Desktop Entry";

// The entry's bytes written back by the key-file writer with the switch set, comments and
// translations kept; the same writer also gives the form two entries are compared in.
std::optional<std::string> rewritten(const std::string& bytes, std::optional<bool> hidden) {
    const std::unique_ptr<GKeyFile, KeyFileFree> file(g_key_file_new());
    GError* rawError = nullptr;
    const gboolean loaded = g_key_file_load_from_data(
        file.get(), bytes.data(), bytes.size(),
        static_cast<GKeyFileFlags>(G_KEY_FILE_KEEP_COMMENTS | G_KEY_FILE_KEEP_TRANSLATIONS),
        &rawError);
    const std::unique_ptr<GError, ErrorFree> error(rawError);
    if (!loaded || !g_key_file_has_group(file.get(), group)) {
        return std::nullopt;
    }
    // With no value neither branch runs: the bytes are only put into the writer's own form, ready
    // for comparison.
    if (hidden == true) {
        g_key_file_set_boolean(file.get(), group, "Hidden", TRUE);
    } else if (hidden == false) {
        g_key_file_remove_key(file.get(), group, "Hidden", nullptr);
        // GNOME's own switch means the same; "on" is its absence.
        g_key_file_remove_key(file.get(), group, "X-GNOME-Autostart-enabled", nullptr);
    }
    gsize length = 0;
    const std::unique_ptr<gchar, GFree> data(g_key_file_to_data(file.get(), &length, nullptr));
    return data ? std::optional(std::string(data.get(), length)) : std::nullopt;
}

std::optional<std::string> readEntry(const std::string& path) {
    return SystemFiles::read(path, SystemFiles::placedFile(maximumEntryBytes));
}

using SystemFiles::entryExists;

// Replaces `path` whole: a new file beside it, synced, renamed over it.
void writeWhole(const std::string& path, const std::string& bytes) {
    const fs::path target(path);
    // A folder that cannot be made shows up as the failure of the open below.
    std::error_code ignored;
    fs::create_directories(target.parent_path(), ignored);
    const std::string temporary = path + ".kestrin-new";
    ::unlink(temporary.c_str());
    // O_EXCL makes the open fail if something reappears under the temporary name after the unlink,
    // rather than writing into it.
    FileDescriptor file(
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    // The caller passes errno by value, before the unlink here can overwrite it.
    const auto fail = [&](int error) {
        ::unlink(temporary.c_str());
        throw std::runtime_error(quoted(path) + " could not be written: " + errorMessage(error));
    };
    if (!file) {
        fail(errno);
    }
    // Synced before the rename, so that a crash cannot leave the final name on a file whose data
    // never reached the disk.
    if (!FullIO::write(file.get(), bytes) || ::fsync(file.get()) != 0) {
        fail(errno);
    }
    file.reset();
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        fail(errno);
    }
}

} // namespace

std::optional<bool> AutostartSwitch::isHidden(const std::string& bytes) {
    const auto entry = parseDesktopEntry(bytes);
    if (!entry) {
        return std::nullopt;
    }
    return entry->hidden || entry->autostartEnabled == false;
}

void AutostartSwitch::setHidden(const std::string& userCopy,
                                const std::optional<std::string>& systemEntry, bool hidden) {
    const bool hasCopy = entryExists(userCopy);
    const auto copyBytes = hasCopy ? readEntry(userCopy) : std::nullopt;
    // An unreadable copy stops the change here; falling back to the system entry would overwrite
    // the user's own file.
    if (hasCopy && !copyBytes) {
        throw std::runtime_error(quoted(userCopy) + " is not a desktop entry that can be read");
    }
    const auto systemBytes = systemEntry ? readEntry(*systemEntry) : std::nullopt;
    const auto& source = hasCopy ? copyBytes : systemBytes;
    if (!source) {
        throw std::runtime_error(quoted(systemEntry.value_or(userCopy)) + " cannot be read");
    }
    const auto changed = rewritten(*source, hidden);
    if (!changed) {
        throw std::runtime_error(quoted(hasCopy ? userCopy : *systemEntry) +
                                 " is not a desktop entry");
    }

    // Both sides come from the same writer, so layout differences do not count. A copy that is the
    // system entry plus "Hidden=true" loses that key and matches, so it is removed. A system entry
    // that carries the key itself keeps it here and cannot match, so the copy stays to override
    // it.
    if (!hidden && hasCopy && systemBytes && rewritten(*systemBytes, std::nullopt) == *changed) {
        // The copy did nothing but hide the system entry: without it the session reads that.
        if (::unlink(userCopy.c_str()) != 0) {
            throw std::runtime_error(quoted(userCopy) +
                                     " could not be removed: " + errorMessage(errno));
        }
    } else if (hasCopy || isHidden(*source) != hidden) {
        // Without a copy, a system entry already in the wanted state needs no file, and none is
        // created.
        writeWhole(userCopy, *changed);
    }

    // The copy is read again from disk; once it is gone, the system bytes read earlier decide.
    const auto effective = entryExists(userCopy) ? readEntry(userCopy) : systemBytes;
    if (!effective || isHidden(*effective) != hidden) {
        throw std::runtime_error(quoted(userCopy) + " did not read back " +
                                 (hidden ? "switched off" : "switched on"));
    }
}

} // namespace orvane::platform
