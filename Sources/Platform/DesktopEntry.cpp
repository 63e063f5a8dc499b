#include "Platform/DesktopEntry.hpp"

#include "Platform/BoundedFileRead.hpp"
#include "Platform/UnitFile.hpp"

#include <glib.h>
#include <memory>
#include <string_view>

namespace orvane::platform {

namespace {

constexpr std::size_t maximumEntryBytes = 1024 * 1024;
constexpr const char* group = "Desktop Entry";

struct KeyFileFree {
    void operator()(GKeyFile* file) const noexcept { g_key_file_free(file); }
};
struct GFree {
    void operator()(gchar* text) const noexcept { g_free(text); }
};
struct ErrorFree {
    void operator()(GError* error) const noexcept { g_error_free(error); }
};

std::optional<std::string> stringValue(GKeyFile* file, const char* key) {
    GError* rawError = nullptr;
    const std::unique_ptr<gchar, GFree> value(g_key_file_get_string(file, group, key, &rawError));
    const std::unique_ptr<GError, ErrorFree> error(rawError);
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value.get());
}

bool booleanValue(GKeyFile* file, const char* key) {
    GError* rawError = nullptr;
    const gboolean value = g_key_file_get_boolean(file, group, key, &rawError);
    const std::unique_ptr<GError, ErrorFree> error(rawError);
    return error == nullptr && value != FALSE;
}

} // namespace

std::optional<DesktopEntry> readDesktopEntry(const std::string& path) {
    const auto bytes = readBoundedRegularFile(path, maximumEntryBytes);
    return bytes ? parseDesktopEntry(*bytes) : std::nullopt;
}

std::optional<DesktopEntry> parseDesktopEntry(std::string_view bytes) {
    const std::unique_ptr<GKeyFile, KeyFileFree> file(g_key_file_new());
    GError* rawError = nullptr;
    const gboolean loaded = g_key_file_load_from_data(file.get(), bytes.data(), bytes.size(),
                                                      G_KEY_FILE_NONE, &rawError);
    const std::unique_ptr<GError, ErrorFree> error(rawError);
    if (!loaded || !g_key_file_has_group(file.get(), group)) {
        return std::nullopt;
    }
    auto name = stringValue(file.get(), "Name");
    if (!name) {
        return std::nullopt;
    }
    DesktopEntry entry;
    entry.type = stringValue(file.get(), "Type").value_or("");
    entry.name = std::move(*name);
    entry.exec = stringValue(file.get(), "Exec");
    entry.tryExec = stringValue(file.get(), "TryExec");
    entry.noDisplay = booleanValue(file.get(), "NoDisplay");
    entry.hidden = booleanValue(file.get(), "Hidden");
    if (g_key_file_has_key(file.get(), group, "X-GNOME-Autostart-enabled", nullptr)) {
        entry.autostartEnabled = booleanValue(file.get(), "X-GNOME-Autostart-enabled");
    }
    entry.flatpakID = stringValue(file.get(), "X-Flatpak");
    entry.snapName = stringValue(file.get(), "X-SnapInstanceName");
    entry.version = stringValue(file.get(), "X-AppVersion");
    if (!entry.version) {
        entry.version = stringValue(file.get(), "X-Flatpak-Version");
    }
    return entry;
}

std::optional<std::string> execProgram(const std::string& exec) {
    auto words = execArguments(exec);
    if (words.empty()) {
        return std::nullopt;
    }
    return std::move(words.front());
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
            for (std::size_t at = 0; at < word.size(); ++at) {
                unescaped.push_back(word[at]);
                if (word[at] == '%' && at + 1 < word.size() && word[at + 1] == '%') {
                    ++at;
                }
            }
            words.push_back(std::move(unescaped));
        }
    }
    g_strfreev(rawWords);
    return words;
}

std::optional<std::vector<std::string>>
readUnitFileValues(const std::string& path, const std::string& section, const std::string& key) {
    const auto bytes = readBoundedRegularFile(path, maximumEntryBytes);
    if (!bytes) {
        return std::nullopt;
    }
    return UnitFile::parse(*bytes).values(section, key);
}

} // namespace orvane::platform
