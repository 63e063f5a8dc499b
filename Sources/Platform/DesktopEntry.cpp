/*
 * Turns desktop entry files into DesktopEntry records and takes Exec lines apart. readDesktopEntry
 * passes the bytes of a size-limited read to parseDesktopEntry, which loads them into a GLib key
 * file and pulls out the fields through three small value helpers. Apart from the Name, a field
 * that is missing or malformed does not fail the entry. desktopEntryFile separately decides which
 * file a path or link may stand for, and execProgram picks the program out of the words that
 * execArguments has split.
 */
#include "Platform/DesktopEntry.hpp"

#include "Platform/Internal/GLibOwners.hpp"
#include "Platform/ResolvedPath.hpp"
#include "Platform/SystemFiles.hpp"
#include "Platform/UnitFile.hpp"

#include <cstdlib>
#include <glib.h>
#include <memory>
#include <string_view>
#include <sys/stat.h>

namespace orvane::platform {

namespace {

// One limit, 1 MiB, for desktop entries and unit files alike.
constexpr std::size_t maximumEntryBytes = 1024 * 1024;

constexpr const char* group = "Desktop Entry";

// Gives nothing when the key is missing or its value cannot be decoded; a key that is present but
// empty still gives an empty string.
std::optional<std::string> stringValue(GKeyFile* file, const char* key) {
    GError* rawError = nullptr;
    const std::unique_ptr<gchar, GFree> value(g_key_file_get_string(file, group, key, &rawError));
    // Takes ownership only after the call, because GLib sets the pointer during it; an owner built
    // earlier would hold null and the error would leak.
    const std::unique_ptr<GError, ErrorFree> error(rawError);
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value.get());
}

std::vector<std::string> listValue(GKeyFile* file, const char* key) {
    GError* rawError = nullptr;
    gsize count = 0;
    const std::unique_ptr<gchar*, decltype(&g_strfreev)> values(
        g_key_file_get_string_list(file, group, key, &count, &rawError), &g_strfreev);
    const std::unique_ptr<GError, ErrorFree> error(rawError);
    std::vector<std::string> result;
    // The list is null when the key is missing. Empty items are dropped, so "Audio;;Video;" gives
    // Audio and Video.
    for (gsize index = 0; values != nullptr && index < count; ++index) {
        if (values.get()[index][0] != '\0') {
            result.emplace_back(values.get()[index]);
        }
    }
    return result;
}

// A missing key and a value that GLib does not accept as a boolean both count as false.
bool booleanValue(GKeyFile* file, const char* key) {
    GError* rawError = nullptr;
    const gboolean value = g_key_file_get_boolean(file, group, key, &rawError);
    const std::unique_ptr<GError, ErrorFree> error(rawError);
    return error == nullptr && value != FALSE;
}

} // namespace

std::optional<DesktopEntry> readDesktopEntry(const std::string& path) {
    const auto bytes = SystemFiles::read(path, SystemFiles::placedFile(maximumEntryBytes));
    return bytes ? parseDesktopEntry(*bytes) : std::nullopt;
}

std::optional<DesktopEntry> parseDesktopEntry(std::string_view bytes) {
    const std::unique_ptr<GKeyFile, KeyFileFree> file(g_key_file_new());
    GError* rawError = nullptr;
    const gboolean loaded = g_key_file_load_from_data(file.get(), bytes.data(), bytes.size(),
                                                      G_KEY_FILE_NONE, &rawError);
    const std::unique_ptr<GError, ErrorFree> error(rawError);
    // Text can load as a key file and still lack the group, so both are checked before a field is
    // read.
    if (!loaded || !g_key_file_has_group(file.get(), group)) {
        return std::nullopt;
    }
    auto name = stringValue(file.get(), "Name");
    if (!name) {
        return std::nullopt;
    }
    DesktopEntry entry;
    // A missing Type does not reject the entry; it is left as an empty string for the caller to
    // judge.
    entry.type = stringValue(file.get(), "Type").value_or("");
    entry.name = std::move(*name);
    entry.exec = stringValue(file.get(), "Exec");
    entry.tryExec = stringValue(file.get(), "TryExec");
    entry.icon = stringValue(file.get(), "Icon");
    entry.noDisplay = booleanValue(file.get(), "NoDisplay");
    entry.hidden = booleanValue(file.get(), "Hidden");
    // The key is looked for first because booleanValue gives false for a missing one, which would
    // read as an autostart entry switched off.
    if (g_key_file_has_key(file.get(), group, "X-GNOME-Autostart-enabled", nullptr)) {
        entry.autostartEnabled = booleanValue(file.get(), "X-GNOME-Autostart-enabled");
    }
    entry.categories = listValue(file.get(), "Categories");
    entry.flatpakID = stringValue(file.get(), "X-Flatpak");
    entry.snapName = stringValue(file.get(), "X-SnapInstanceName");
    entry.version = stringValue(file.get(), "X-AppVersion");
    if (!entry.version) {
        entry.version = stringValue(file.get(), "X-Flatpak-Version");
    }
    return entry;
}

std::optional<std::string> desktopEntryFile(const std::string& path,
                                            const std::vector<std::string>& linkRoots) {
    struct stat status {};
    // lstat describes the link itself, where stat would follow it and let a link pass as a regular
    // file without the check against the roots.
    if (::lstat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    if (S_ISREG(status.st_mode)) {
        return path;
    }
    if (!S_ISLNK(status.st_mode)) {
        return std::nullopt;
    }
    const auto target = resolvedPath(path);
    // From here status describes the link's target, so a link to a folder or device is refused.
    if (!target || ::stat(target->c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    for (const std::string& root : linkRoots) {
        // A root is compared as it resolves, so that a linked root (/var/lib/flatpak on
        // another volume) still holds its own entries.
        const std::string resolvedRoot = resolvedPath(root).value_or(root);
        // The character after the root must be a slash, so that /var/lib/flatpak holds
        // /var/lib/flatpak/app but not /var/lib/flatpak2/app. The root "/" already ends in its
        // slash and would fail that test, so it is accepted on its own.
        if (resolvedRoot == "/" ||
            (target->size() > resolvedRoot.size() && target->starts_with(resolvedRoot) &&
             (*target)[resolvedRoot.size()] == '/')) {
            return target;
        }
    }
    return std::nullopt;
}

std::optional<std::string> execProgram(const std::string& exec) {
    auto words = execArguments(exec);
    std::size_t at = 0;
    const auto isEnv = [](std::string_view word) {
        return word == "env" || word.ends_with("/env");
    };
    if (!words.empty() && isEnv(words.front())) {
        // env [-i] [-u NAME] [-C DIR] [NAME=VALUE]… PROGRAM
        at = 1;
        // For "env -u LANG A=1 /usr/bin/app", the index goes from 1 to 3 past the option and its
        // value, to 4 past the assignment, and stops at the program.
        while (at < words.size()) {
            const std::string& word = words[at];
            if (word == "-u" || word == "--unset" || word == "-C" || word == "--chdir") {
                at += 2;
            } else if (word.starts_with('-') || word.find('=') != std::string::npos) {
                at += 1;
            } else {
                break;
            }
        }
    }
    // True for a line without words, and for an env line that ends before a program; an option
    // such as -u as the last word moves the index one past the end.
    if (at >= words.size()) {
        return std::nullopt;
    }
    return std::move(words[at]);
}

std::vector<std::string> execArguments(const std::string& exec) {
    gint count = 0;
    gchar** rawWords = nullptr;
    std::vector<std::string> words;
    if (g_shell_parse_argv(exec.c_str(), &count, &rawWords, nullptr)) {
        for (gint index = 0; index < count; ++index) {
            const std::string_view word(rawWords[index]);
            // A field code ("%u", "%F", …) stands for what the launcher passes.
            if (word.size() == 2 && word[0] == '%' && word[1] != '%') {
                continue;
            }
            std::string unescaped;
            // A doubled percent sign stands for one: the first is kept and the second skipped, so
            // "100%%" becomes "100%".
            for (std::size_t at = 0; at < word.size(); ++at) {
                unescaped.push_back(word[at]);
                if (word[at] == '%' && at + 1 < word.size() && word[at + 1] == '%') {
                    ++at;
                }
            }
            words.push_back(std::move(unescaped));
        }
    }
    // Also runs after a failed parse, when the pointer is still null, which g_strfreev accepts.
    g_strfreev(rawWords);
    return words;
}

std::optional<std::vector<std::string>>
readUnitFileValues(const std::string& path, const std::string& section, const std::string& key) {
    const auto bytes = SystemFiles::read(path, SystemFiles::placedFile(maximumEntryBytes));
    if (!bytes) {
        return std::nullopt;
    }
    return UnitFile::parse(*bytes).values(section, key);
}

} // namespace orvane::platform
