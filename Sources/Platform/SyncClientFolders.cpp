/*
 * Collects the local folders that file synchronisation clients keep, from well-known default names
 * and from the clients' own settings. `of` drives it: it reads Qt settings files, Syncthing's XML
 * and Seafile's data folder and database, passes each text to the matching parser, and adds the
 * results to one `FolderList`. That list normalises paths and drops relative ones, the root and
 * duplicates, so the parsers may return paths as written. A source that is absent or unreadable
 * adds nothing and does not stop the others.
 */
#include "Platform/SyncClientFolders.hpp"

#include "Platform/HexDigits.hpp"
#include "Platform/PathJoin.hpp"
#include "Platform/SystemFiles.hpp"
#include "Platform/Trim.hpp"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <sqlite3.h>
#include <sys/stat.h>

namespace orvane::platform::SyncClientFolders {
namespace {

// The configurations are a few kilobytes; the caps only keep a planted file from costing.
constexpr std::size_t settingsCap = 1u << 20;
constexpr std::size_t syncthingCap = 8u << 20;
constexpr std::size_t seafileIniCap = 64u << 10;
// Signed, as `st_size` is, so the two compare without a conversion.
constexpr std::int64_t seafileDatabaseCap = 64ll << 20;
// Bounds the list of worktrees when the database holds far more rows than expected.
constexpr std::size_t worktreeLimit = 10'000;

// Relative to the home folder.
constexpr std::string_view defaultFolders[] = {"Nextcloud",   "ownCloud",    "Sync",  "Seafile",
                                               "pCloudDrive", "Yandex.Disk", "Insync"};

// Relative to a configuration folder.
constexpr std::string_view qtSettingsFiles[] = {"Nextcloud/nextcloud.cfg", "ownCloud/owncloud.cfg"};
constexpr std::string_view syncthingFile = "syncthing/config.xml";

// `path` as a folder name to compare by prefix: absolute, lexically normal, without a
// trailing slash; nothing for a relative path, the root or a path with a NUL in it.
std::optional<std::string> folderName(std::string_view path) {
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    // Normalising is by text alone, without touching the disk: "/home/a/../b/" becomes "/home/b/"
    // here and loses its slash below. Symbolic links stay as they are.
    std::string normal = std::filesystem::path(path).lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/') {
        normal.pop_back();
    }
    if (normal == "/") {
        return std::nullopt;
    }
    return normal;
}

// Appends one code point as one to four bytes: 0x20AC gives E2 82 AC. It checks nothing itself, so
// callers must keep out surrogates and values above 0x10FFFF, as both `UnitWriter` and
// `xmlDecoded` do.
void appendUTF8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The value of a hex digit in either case, or -1 for another character, which callers use to find
// where the digits end.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Qt settings escape characters it cannot write as UTF-16 units ("\x" and every following
// hex digit, or octal digits); a character beyond the first plane is a pair of them.
class UnitWriter {
public:
    // Keeps a reference to `out`, which must outlive the writer.
    explicit UnitWriter(std::string& out) : out_(out) {}
    ~UnitWriter() { flush(); }
    UnitWriter(const UnitWriter&) = delete;
    UnitWriter& operator=(const UnitWriter&) = delete;

    // Joins a surrogate pair into one character: 0xD83D is held back, and 0xDE00 after it gives
    // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    void unit(std::uint32_t value) {
        if (high_ != 0 && value >= 0xDC00 && value <= 0xDFFF) {
            appendUTF8(out_, 0x10000 + ((high_ - 0xD800) << 10) + (value - 0xDC00));
            high_ = 0;
            return;
        }
        // The new value does not complete a pair, so a high surrogate still pending is dropped
        // before this one is looked at.
        flush();
        if (value >= 0xD800 && value <= 0xDBFF) {
            high_ = value;
        } else if (value < 0xD800 || (value > 0xDFFF && value <= 0x10FFFF)) {
            // A low surrogate without its partner and a value above 0x10FFFF match neither branch
            // and write nothing.
            appendUTF8(out_, value);
        }
    }
    // Writes a byte as it stands, so UTF-8 already in the file passes through. Flushing first
    // keeps a surrogate before the byte from pairing with one after it.
    void byte(char c) {
        flush();
        out_ += c;
    }

private:
    // Forgets a pending high surrogate without writing anything, since half a pair stands for no
    // character.
    void flush() { high_ = 0; }

    std::string& out_;
    // A pending high surrogate, or 0 (never one); a plain value, since GCC's optimiser
    // cannot see through an optional here and warns of an uninitialised read.
    std::uint32_t high_ = 0;
};

// One value of a Qt settings file as the text it stands for; nothing for a list, a typed
// value (other than a byte array) or a malformed escape.
std::optional<std::string> qtSettingsValue(std::string_view raw) {
    std::string value;
    {
        UnitWriter writer(value);
        bool quoted = false;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            const char c = raw[i];
            // Quotes only switch the state and are not copied; they matter for the comma and
            // semicolon below.
            if (c == '"') {
                quoted = !quoted;
                continue;
            }
            // An unquoted comma separates the items of a list, which is no single path.
            if (!quoted && c == ',') {
                return std::nullopt;
            }
            // An unquoted semicolon starts a comment, so the value ends here.
            if (!quoted && c == ';') {
                break;
            }
            if (c != '\\') {
                writer.byte(c);
                continue;
            }
            // A backslash as the last character escapes nothing, so the value is malformed.
            if (++i == raw.size()) {
                return std::nullopt;
            }
            const char escaped = raw[i];
            static constexpr std::string_view plain = "abfnrtv";
            // Matches `plain` position by position: "n" is at index 3 there, and the newline at
            // index 3 here. Both strings must change together.
            static constexpr std::string_view controls = "\a\b\f\n\r\t\v";
            if (const auto at = plain.find(escaped); at != std::string_view::npos) {
                writer.byte(controls[at]);
            } else if (escaped == 'x') {
                std::uint32_t unit = 0;
                std::size_t digits = 0;
                // Eight hex digits fill 32 bits exactly, so the limit keeps `unit` from
                // overflowing.
                while (i + 1 < raw.size() && hexDigit(raw[i + 1]) >= 0 && digits < 8) {
                    unit = unit * 16 + static_cast<std::uint32_t>(hexDigit(raw[++i]));
                    ++digits;
                }
                if (digits == 0) {
                    return std::nullopt;
                }
                writer.unit(unit);
            } else if (escaped >= '0' && escaped <= '7') {
                std::uint32_t unit = static_cast<std::uint32_t>(escaped - '0');
                // The bound is tested before multiplying, so `unit` is at most 0xFFFF * 8 + 7 and
                // cannot overflow.
                while (i + 1 < raw.size() && raw[i + 1] >= '0' && raw[i + 1] <= '7' &&
                       unit < 0x10000) {
                    unit = unit * 8 + static_cast<std::uint32_t>(raw[++i] - '0');
                }
                writer.unit(unit);
            } else {
                // Another escaped character stands for itself, which covers the backslash and the
                // quote.
                writer.byte(escaped);
            }
        }
    }
    // A leading "@" marks a typed value; a text that begins with "@" is written "@@".
    if (value.starts_with("@@")) {
        return value.substr(1);
    }
    if (value.starts_with("@ByteArray(") && value.ends_with(")")) {
        // The opening mark has 11 characters and the closing parenthesis one:
        // "@ByteArray(/home/a)" has 19, so 7 are kept from index 11, "/home/a".
        return value.substr(11, value.size() - 12);
    }
    if (value.starts_with("@")) {
        return std::nullopt;
    }
    return value;
}

// Replaces the five named entities and numeric references: "R&amp;D" gives "R&D", and "&#65;" and
// "&#x41;" both give "A". An unknown or invalid reference is copied as written, so the decoder
// does not fail.
std::string xmlDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        const auto end = text.find(';', i);
        if (end == std::string_view::npos) {
            out += text.substr(i);
            break;
        }
        const std::string_view name = text.substr(i + 1, end - i - 1);
        static constexpr std::pair<std::string_view, char> named[] = {
            {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
        const auto known = std::find_if(std::begin(named), std::end(named),
                                        [&](const auto& entry) { return entry.first == name; });
        if (known != std::end(named)) {
            out += known->second;
        } else if (name.size() > 1 && name.front() == '#') {
            const bool hex = name[1] == 'x' || name[1] == 'X';
            std::uint32_t code = 0;
            // Requires a digit after "#" or "#x", so "&#;" and "&#x;" stay as they are.
            bool valid = name.size() > (hex ? 2u : 1u);
            for (const char c : name.substr(hex ? 2 : 1)) {
                const int digit = hex ? hexDigit(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
                // Checking the range before multiplying keeps `code` within 32 bits however many
                // digits follow.
                if (digit < 0 || code > 0x10FFFF) {
                    valid = false;
                    break;
                }
                code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
            }
            // Zero and surrogates are refused because `appendUTF8` would turn them into a NUL or
            // invalid UTF-8.
            if (!valid || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
                out += text.substr(i, end - i + 1);
            } else {
                appendUTF8(out, code);
            }
        } else {
            out += text.substr(i, end - i + 1);
        }
        // Leaves `i` on the semicolon, and the loop's own increment steps past it.
        i = end;
    }
    return out;
}

bool isXmlBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// One start tag: its name, its attributes and whether it closes itself; `at` is past "<"
// and ends past ">". Nothing when the tag is malformed.
struct StartTag {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    bool empty = false;
};

// Reads the tag in one forward pass, moving the caller's `at` as it goes. On failure `at` is left
// somewhere inside the tag, so the caller cannot simply carry on from it.
std::optional<StartTag> startTag(std::string_view text, std::size_t& at) {
    StartTag tag;
    while (at < text.size() && !isXmlBlank(text[at]) && text[at] != '/' && text[at] != '>') {
        tag.name += text[at++];
    }
    for (;;) {
        while (at < text.size() && isXmlBlank(text[at])) {
            ++at;
        }
        if (at >= text.size()) {
            return std::nullopt;
        }
        if (text[at] == '>') {
            ++at;
            return tag;
        }
        if (text.substr(at, 2) == "/>") {
            at += 2;
            tag.empty = true;
            return tag;
        }
        std::string name;
        while (at < text.size() && !isXmlBlank(text[at]) && text[at] != '=' && text[at] != '>' &&
               text[at] != '/') {
            name += text[at++];
        }
        while (at < text.size() && isXmlBlank(text[at])) {
            ++at;
        }
        // An attribute needs a name and a value. A "/" not followed by ">" also ends up here, as
        // an empty name.
        if (name.empty() || at >= text.size() || text[at] != '=') {
            return std::nullopt;
        }
        ++at;
        while (at < text.size() && isXmlBlank(text[at])) {
            ++at;
        }
        if (at >= text.size() || (text[at] != '"' && text[at] != '\'')) {
            return std::nullopt;
        }
        const char quote = text[at++];
        // Only the same quote character ends the value, so a ">" or the other quote inside it does
        // not end the tag.
        const auto close = text.find(quote, at);
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        tag.attributes.emplace_back(std::move(name), xmlDecoded(text.substr(at, close - at)));
        at = close + 1;
    }
}

// What Syncthing makes of a "~" at the start of a folder path.
std::string tildeExpanded(const std::string& path, std::string_view home) {
    if (path == "~") {
        return std::string(home);
    }
    // Only "~" alone or before a slash is expanded; "~name/x" stays as written, and `folderName`
    // later rejects it as relative.
    if (path.starts_with("~/")) {
        return joinedPath(home, path.substr(2));
    }
    return path;
}

struct DatabaseCloser {
    void operator()(sqlite3* database) const { sqlite3_close_v2(database); }
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

// `path` as the path part of an SQLite "file:" name.
std::string uriPath(std::string_view path) {
    std::string out;
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '/' || c == '.' || c == '_' || c == '-' || c == '~') {
            out += c;
        } else {
            out += '%';
            appendHexDigits(out, byte, HexLetters::upper);
        }
    }
    return out;
}

// The folders found so far, in the order they were added; a folder added again keeps its first
// position. Comparison happens after `folderName`, so "/a/b/" and "/a/b" count as one.
class FolderList {
public:
    void add(std::string_view path) {
        if (auto folder = folderName(path);
            folder && std::find(folders_.begin(), folders_.end(), *folder) == folders_.end()) {
            folders_.push_back(std::move(*folder));
        }
    }
    void addAll(const std::vector<std::string>& paths) {
        for (const auto& path : paths) {
            add(path);
        }
    }
    // Moves the list out, so this is the last call to make on the object.
    std::vector<std::string> take() { return std::move(folders_); }

private:
    std::vector<std::string> folders_;
};

// Asks `places` for the Linux counterparts of a folder named relative to the home as macOS names
// it. The first one is used, or `fallback` when there are none.
std::string firstPlace(const PlaceMap& places, std::string_view macPlace, std::string fallback) {
    const auto found = places.linuxPlaces(joinedPath(places.home(), macPlace));
    return found.empty() ? std::move(fallback) : found.front();
}

} // namespace

// Returns the values of the `localPath` keys in file order. Group headings are skipped rather than
// tracked, so a key counts in whichever group it stands. A value that cannot be decoded is left
// out and reading goes on.
std::vector<std::string> qtSettingsLocalPaths(std::string_view text) {
    std::vector<std::string> paths;
    for (std::string_view line : SystemFiles::lines(text)) {
        line = trimmed(line);
        if (line.empty() || line.front() == ';' || line.front() == '#' || line.front() == '[') {
            continue;
        }
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        // Groups of a key are written with "\" in the file.
        const std::string_view key = trimmed(line.substr(0, equals));
        // The key must be `localPath` itself or end in it after a separator, as
        // "0\Folders\1\localPath" does; a key such as "oldlocalPath" does not match.
        if (key != "localPath" && !key.ends_with("\\localPath") && !key.ends_with("/localPath")) {
            continue;
        }
        if (auto value = qtSettingsValue(trimmed(line.substr(equals + 1)))) {
            paths.push_back(std::move(*value));
        }
    }
    return paths;
}

// Walks the text from one "<" to the next and keeps the names of the open elements in `open`, so
// that it can tell where a "folder" element stands. Broken markup ends the walk, and the paths
// found before it are still returned.
std::vector<std::string> syncthingFolderPaths(std::string_view text, std::string_view home) {
    std::vector<std::string> paths;
    std::vector<std::string> open;
    std::size_t at = 0;
    while ((at = text.find('<', at)) != std::string_view::npos) {
        const std::string_view rest = text.substr(at);
        const auto skipTo = [&](std::string_view end) {
            const auto found = text.find(end, at);
            // A construct that is not closed moves `at` to the end of the text, which ends the
            // loop.
            at = found == std::string_view::npos ? text.size() : found + end.size();
        };
        // Comments and CDATA sections are tested before the plain "<!", which is a prefix of both;
        // they may contain ">" and tags that must not be read as elements.
        if (rest.starts_with("<!--")) {
            skipTo("-->");
        } else if (rest.starts_with("<![CDATA[")) {
            skipTo("]]>");
        } else if (rest.starts_with("<?")) {
            skipTo("?>");
        } else if (rest.starts_with("<!")) {
            skipTo(">");
        } else if (rest.starts_with("</")) {
            const auto close = text.find('>', at);
            if (close == std::string_view::npos) {
                break;
            }
            const std::string_view name = trimmed(text.substr(at + 2, close - at - 2));
            // A closing tag that does not match the innermost open element is ignored, leaving the
            // stack unchanged.
            if (!open.empty() && open.back() == name) {
                open.pop_back();
            }
            at = close + 1;
        } else {
            ++at;
            auto tag = startTag(text, at);
            if (!tag) {
                break;
            }
            // Shared folders are the root's own "folder" elements; the one in "defaults" is
            // the template of new folders.
            if (tag->name == "folder" && open.size() == 1 && open.front() == "configuration") {
                for (const auto& [name, value] : tag->attributes) {
                    if (name == "path" && !value.empty()) {
                        paths.push_back(tildeExpanded(value, home));
                    }
                }
            }
            // A self-closing tag has no closing tag to remove it again, so pushing it would put
            // later elements one level too deep.
            if (!tag->empty) {
                open.push_back(std::move(tag->name));
            }
        }
    }
    return paths;
}

// The settings file holds just a path, so the first line that is not blank is the answer.
std::optional<std::string> seafileDataFolder(std::string_view text) {
    for (std::string_view line : SystemFiles::lines(text)) {
        line = trimmed(line);
        if (!line.empty()) {
            return std::string(line);
        }
    }
    return std::nullopt;
}

std::vector<std::string> seafileWorktrees(const std::string& dataFolder) {
    const std::string path = joinedPath(dataFolder, "repo.db");
    struct stat status {};
    // `lstat` does not follow a link, so a symbolic link in place of the database is turned away,
    // as are other non-regular files and those over the cap.
    if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_size > seafileDatabaseCap) {
        return {};
    }
    sqlite3* opened = nullptr;
    // The "file:" form carries the read-only mode, and the path is encoded so that its own
    // characters cannot be taken for parameters.
    const std::string name = "file:" + uriPath(path) + "?mode=ro";
    const int opening =
        sqlite3_open_v2(name.c_str(), &opened,
                        SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOFOLLOW, nullptr);
    // SQLite usually returns a handle even when opening fails, so it gets its owner before the
    // result is checked.
    const std::unique_ptr<sqlite3, DatabaseCloser> database(opened);
    if (opening != SQLITE_OK) {
        return {};
    }
    // Another program's schema: run none of its triggers or views with side effects.
    sqlite3_db_config(database.get(), SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(database.get(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_stmt* prepared = nullptr;
    if (sqlite3_prepare_v2(database.get(), "SELECT value FROM RepoProperty WHERE key = 'worktree'",
                           -1, &prepared, nullptr) != SQLITE_OK) {
        sqlite3_finalize(prepared);
        return {};
    }
    // Declared after `database`, so it is destroyed first and the statement is finalized before
    // the connection closes.
    const std::unique_ptr<sqlite3_stmt, StatementFinalizer> statement(prepared);
    std::vector<std::string> worktrees;
    // An error while stepping ends the loop just as the last row does, and the rows read so far
    // are kept.
    while (worktrees.size() < worktreeLimit && sqlite3_step(statement.get()) == SQLITE_ROW) {
        // The text is fetched before its length, because this call may convert the value and the
        // length must be that of the converted text. The pointer holds only until the next step,
        // so the bytes are copied.
        const auto* text = sqlite3_column_text(statement.get(), 0);
        const int bytes = sqlite3_column_bytes(statement.get(), 0);
        if (text != nullptr && bytes > 0) {
            worktrees.emplace_back(reinterpret_cast<const char*>(text),
                                   static_cast<std::size_t>(bytes));
        }
    }
    return worktrees;
}

std::vector<std::string> of(const PlaceMap& places) {
    const std::string& home = places.home();
    FolderList folders;
    // The default folders are added without a look at the disk, so the result may name folders
    // that do not exist.
    for (const std::string_view name : defaultFolders) {
        folders.add(joinedPath(home, name));
    }

    // The configuration and state folders of the user, then those of every flatpak, whose
    // programs keep theirs in their own folder.
    std::vector<std::string> configFolders{
        firstPlace(places, "Library/Preferences", joinedPath(home, ".config"))};
    std::vector<std::string> stateFolders{
        firstPlace(places, "Library/Logs", joinedPath(home, ".local/state"))};
    const std::string flatpaks = joinedPath(home, ".var/app");
    for (const std::string& app : SystemFiles::entries(flatpaks)) {
        configFolders.push_back(joinedPath(joinedPath(flatpaks, app), "config"));
        stateFolders.push_back(joinedPath(joinedPath(flatpaks, app), ".local/state"));
    }

    for (const std::string& config : configFolders) {
        for (const std::string_view file : qtSettingsFiles) {
            if (const auto text = SystemFiles::read(joinedPath(config, file),
                                                    SystemFiles::placedFile(settingsCap))) {
                folders.addAll(qtSettingsLocalPaths(*text));
            }
        }
    }
    // Syncthing's file is looked for under both the configuration and the state folders.
    std::vector<std::string> syncthingFolders = configFolders;
    syncthingFolders.insert(syncthingFolders.end(), stateFolders.begin(), stateFolders.end());
    for (const std::string& folder : syncthingFolders) {
        if (const auto text = SystemFiles::read(joinedPath(folder, syncthingFile),
                                                SystemFiles::placedFile(syncthingCap))) {
            folders.addAll(syncthingFolderPaths(*text, home));
        }
    }

    if (const auto ini = SystemFiles::read(joinedPath(home, ".ccnet/seafile.ini"),
                                           SystemFiles::placedFile(seafileIniCap))) {
        // A data folder that `folderName` rejects is skipped here, which is why the calls below
        // may dereference its result.
        if (const auto data = seafileDataFolder(*ini); data && folderName(*data)) {
            // The libraries go beside the data folder unless the user picks another place;
            // a data folder directly in the home folder does not make the home one of them.
            const std::string libraries =
                std::filesystem::path(*folderName(*data)).parent_path().string();
            const auto normalHome = folderName(home);
            // Data in "/home/a/Seafile/.seafile-data" gives "/home/a/Seafile", which is added.
            // Data in "/home/a/.seafile-data" gives "/home/a", the home itself, and adding that
            // would declare all of it synchronised. The added slash keeps "/home/a" from matching
            // "/home/ab".
            const bool holdsHome = normalHome && (*normalHome == libraries ||
                                                  normalHome->starts_with(libraries + "/"));
            if (!holdsHome) {
                folders.add(libraries);
            }
            // Worktrees are read even when the parent folder was left out, since libraries placed
            // elsewhere are known only from the database.
            folders.addAll(seafileWorktrees(*folderName(*data)));
        }
    }
    return folders.take();
}

} // namespace orvane::platform::SyncClientFolders
