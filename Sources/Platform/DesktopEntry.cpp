#include "Platform/DesktopEntry.hpp"

#include "Platform/BoundedFileRead.hpp"

#include <glib.h>
#include <memory>
#include <sstream>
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
    if (!bytes) {
        return std::nullopt;
    }
    const std::unique_ptr<GKeyFile, KeyFileFree> file(g_key_file_new());
    GError* rawError = nullptr;
    const gboolean loaded = g_key_file_load_from_data(file.get(), bytes->data(), bytes->size(),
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
    entry.flatpakID = stringValue(file.get(), "X-Flatpak");
    entry.snapName = stringValue(file.get(), "X-SnapInstanceName");
    entry.version = stringValue(file.get(), "X-AppVersion");
    if (!entry.version) {
        entry.version = stringValue(file.get(), "X-Flatpak-Version");
    }
    return entry;
}

std::optional<std::string> execProgram(const std::string& exec) {
    gint count = 0;
    gchar** rawWords = nullptr;
    if (!g_shell_parse_argv(exec.c_str(), &count, &rawWords, nullptr) || count < 1) {
        g_strfreev(rawWords);
        return std::nullopt;
    }
    std::string program(rawWords[0]);
    g_strfreev(rawWords);
    return program;
}

std::optional<std::vector<std::string>>
readUnitFileValues(const std::string& path, const std::string& section, const std::string& key) {
    const auto bytes = readBoundedRegularFile(path, maximumEntryBytes);
    if (!bytes) {
        return std::nullopt;
    }
    std::vector<std::string> values;
    std::istringstream lines(*bytes);
    std::string line;
    bool inSection = false;
    while (std::getline(lines, line)) {
        // A line ending in a backslash continues on the next one.
        while (line.ends_with('\\') && lines) {
            std::string next;
            std::getline(lines, next);
            line.pop_back();
            line += " " + next;
        }
        const auto start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#' || line[start] == ';') {
            continue;
        }
        const std::string_view text = std::string_view(line).substr(start);
        if (text.front() == '[') {
            const auto end = text.find(']');
            inSection = end != std::string_view::npos && text.substr(1, end - 1) == section;
            continue;
        }
        const auto equals = text.find('=');
        if (!inSection || equals == std::string_view::npos) {
            continue;
        }
        std::string_view name = text.substr(0, equals);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) {
            name.remove_suffix(1);
        }
        if (name != key) {
            continue;
        }
        std::string_view value = text.substr(equals + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
            value.remove_prefix(1);
        }
        values.emplace_back(value);
    }
    return values;
}

} // namespace orvane::platform
