/*
 * Replaces secrets, personal paths, the user name and the computer name in text, paths and JSON.
 * The public text, path and json wrap redactText, redactPath and redactJSON and turn an exception
 * into a fixed placeholder. redactText works in passes, each over the output of the one before,
 * and hands the paths it finds to redactPath, which shortens them through homeRelativePath and, in
 * the strictest mode, sends each component through structuralComponent and hash. redactJSON walks
 * the tree and sends its strings down the same route. The constructor prepares the homes and
 * patterns that the const methods then only read.
 */
#include "OrvaneCore/Text/Redactor.hpp"

#include "OrvaneCore/Application/AppPaths.hpp"
#include "Platform/ComputerName.hpp"

#include <algorithm>
#include <array>
#include <fmt/format.h>
#include <openssl/evp.h>
#include <stdexcept>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <vector>

namespace orvane {

namespace {

using Pattern = std::unique_ptr<const icu::RegexPattern>;

// Shown in place of a result when redaction itself failed (memory exhausted): nothing of
// the input may leave unredacted.
constexpr std::string_view failedRedaction = "<redacted>";

// ICU replaces malformed UTF-8 with U+FFFD, so text with broken bytes comes back from a round trip
// through unicode and utf8 with replacement characters in their place.
icu::UnicodeString unicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string utf8(const icu::UnicodeString& text) {
    std::string result;
    text.toUTF8String(result);
    return result;
}

// The compiled pattern, or nothing when it does not compile.
Pattern compile(std::string_view pattern, std::uint32_t flags = 0) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    Pattern compiled(icu::RegexPattern::compile(unicode(pattern), flags, parseError, status));
    return U_SUCCESS(status) ? std::move(compiled) : nullptr;
}

// `text` with every match of `pattern` replaced by `replacement` ("$n" naming groups), or
// unchanged when the replacement fails.
icu::UnicodeString replacedAll(const icu::RegexPattern& pattern, const icu::UnicodeString& text,
                               const icu::UnicodeString& replacement) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(text, status));
    if (U_FAILURE(status)) {
        return text;
    }
    icu::UnicodeString result = matcher->replaceAll(replacement, status);
    return U_SUCCESS(status) ? result : text;
}

// One rule of the secrets pass. The replacement is kept in ICU's own string type, so it is
// converted once and not for each text, and it may refer to groups of its pattern.
struct SecretPattern {
    Pattern pattern;
    icu::UnicodeString replacement;
};

// Applied in this order, each over the text the previous one left. Compiled once per
// process and only read afterwards; a pattern that fails to compile is left out.
const std::vector<SecretPattern>& secretPatterns() {
    static const std::vector<SecretPattern> patterns = [] {
        // The private key rule uses [\s\S] to cross line breaks and a lazy repeat to stop at the
        // first END line, so two keys in one text are replaced separately. Where a label precedes
        // the value, the groups put it back: "token: abcd1234" has $1 "token" and $2 ": ", giving
        // "token: <redacted>". In the serial rule only the second alternative sets $1; for the
        // first one the group is unset and adds nothing.
        const std::array<std::pair<std::string_view, std::string_view>, 10> sources{{
            {R"(-----BEGIN [A-Z ]*PRIVATE KEY-----[\s\S]*?-----END [A-Z ]*PRIVATE KEY-----)",
             "<private-key>"},
            // Secret, publishable and restricted keys.
            {R"(\b[spr]k-[A-Za-z0-9_\-]{16,}\b)", "<api-key>"},
            // GitHub personal, OAuth, user-to-server, server-to-server and refresh tokens.
            {R"(\bgh[pousr]_[A-Za-z0-9]{20,}\b)", "<token>"},
            // Long-term AWS access key identifiers.
            {R"(\bAKIA[A-Z0-9]{16}\b)", "<aws-key>"},
            {R"(\beyJ[A-Za-z0-9_\-]{10,}\.[A-Za-z0-9_\-]{10,}\.[A-Za-z0-9_\-]{5,}\b)", "<jwt>"},
            {R"((?i)\b(bearer|token|password|passwd|secret|api[_-]?key)(["']?\s*[:=]\s*["']?)[^\s"',;]{4,})",
             "$1$2<redacted>"},
            {R"([A-Za-z0-9._%+\-]+@[A-Za-z0-9.\-]+\.[A-Za-z]{2,})", "<email>"},
            {R"(\b(?:\d{1,3}\.){3}\d{1,3}\b)", "<ip>"},
            {R"(\b(?:[0-9A-Fa-f]{2}:){5}[0-9A-Fa-f]{2}\b)", "<mac>"},
            {R"(\b[A-Z0-9]{10,12}\b(?=.*serial)|(?i)(serial(?: number)?["']?\s*[:=]\s*["']?)[A-Z0-9]{8,14})",
             "$1<serial>"},
        }};
        std::vector<SecretPattern> compiled;
        for (const auto& [source, replacement] : sources) {
            // A pattern added above with a syntax error produces no message here; it just never
            // takes part, so a new entry needs a check that it really matches.
            if (auto pattern = compile(source)) {
                compiled.push_back({std::move(pattern), unicode(replacement)});
            }
        }
        return compiled;
    }();
    return patterns;
}

// `text` with every character that means something in a pattern escaped.
std::string escapedForPattern(std::string_view text) {
    // Homes and user names are inserted into larger patterns and must match literally: "/srv/a.b"
    // becomes "/srv/a\.b", where a bare dot would also accept "/srv/aXb". Going byte by byte does
    // not split UTF-8 characters, since the bytes of a multi-byte character are never ASCII.
    constexpr std::string_view metacharacters = R"(\^$.|?*+()[]{})";
    std::string result;
    for (const char c : text) {
        if (metacharacters.find(c) != std::string_view::npos) {
            result += '\\';
        }
        result += c;
    }
    return result;
}

// Characters that end a path in free text.
constexpr std::string_view pathCharacter = R"([^\s"'`,;:)\]])";
// A lookahead that consumes nothing: the path must continue with a slash or stop here. It keeps
// "/root" from matching the start of "/rootfs", and a home from matching a longer sibling name.
constexpr std::string_view pathEnd = R"((?=/|[\s"'`,;:)\]]|$))";

// Gives homes one spelling, so they can be compared as text: "/srv/u1//" becomes "/srv/u1". A lone
// "/" stays, and an empty path stays empty.
std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

bool isAlphanumeric(const icu::UnicodeString& text) {
    // Steps by code point, so a letter stored as a surrogate pair is tested whole and not as two
    // halves that are no letters. Empty text passes, which is why the caller checks the length
    // itself.
    for (int32_t index = 0; index < text.length(); index = text.moveIndex32(index, 1)) {
        if (!u_isalnum(text.char32At(index))) {
            return false;
        }
    }
    return true;
}

} // namespace

struct Redactor::Patterns {
    // Paths in free text; nothing when it does not compile (paths are then left as they are).
    Pattern path;
    // The user's name as a whole word in any letter case; nothing for names under 3
    // characters.
    Pattern userName;
};

// Supplies the two machine-dependent inputs of the constructor, which takes them as a parameter so
// that other values can be passed in.
Redactor::Machine Redactor::Machine::current() {
    return Machine{platform::computerName(), AppPaths::UserDirectoryLookup::system().accountHome()};
}

// Settles everything the later calls depend on: first the list of homes that count as the user's
// own, then the path pattern built from that list, then the user name pattern. The order matters,
// as the path pattern can only include homes already in ownHomes_.
Redactor::Redactor(std::string homeDirectory, std::string userName, std::string salt,
                   Machine machine)
    : homeDirectory_(withoutTrailingSlashes(std::move(homeDirectory))),
      userName_(std::move(userName)), salt_(std::move(salt)),
      computerName_(std::move(machine.computerName)) {
    // "/" or nothing as a home would make every path the user's own.
    for (auto home : {std::optional(homeDirectory_), std::move(machine.accountHome)}) {
        if (!home) {
            continue;
        }
        auto normal = withoutTrailingSlashes(std::move(*home));
        // Each entry in ownHomes_ is absolute, longer than "/", free of trailing slashes and
        // unique. homeRelativePath relies on this when it reads the character right after the home
        // as the separator.
        if (normal.size() > 1 && normal.front() == '/' &&
            std::find(ownHomes_.begin(), ownHomes_.end(), normal) == ownHomes_.end()) {
            ownHomes_.push_back(std::move(normal));
        }
    }

    auto patterns = std::make_shared<Patterns>();
    const std::string character(pathCharacter);
    // The fixed alternatives cover the usual places for homes. The loop below adds each own home,
    // so one in an unusual place such as "/srv/u1" is found as well, both alone and with a path
    // after it.
    std::string alternatives = "/Users/" + character + "+|~/" + character + "+|/home/" + character +
                               "+|/root" + std::string(pathEnd) + character + "*";
    for (const auto& home : ownHomes_) {
        alternatives += "|" + escapedForPattern(home) + std::string(pathEnd) + character + "*";
    }
    // The lookbehind stops a match from starting in the middle of a longer path or right after a
    // placeholder: in "data/home/u1" the "/home/u1" follows a letter and is not taken as a path of
    // its own.
    patterns->path = compile("(?<![A-Za-z0-9<>])(" + alternatives + ")");
    // Counts code points and not bytes, so a two-letter name in a non-Latin script is still short.
    // Names this short would also hit ordinary words throughout a text.
    if (unicode(userName_).countChar32() >= 3) {
        patterns->userName =
            compile("\\b" + escapedForPattern(userName_) + "\\b", UREGEX_CASE_INSENSITIVE);
    }
    patterns_ = std::move(patterns);
}

// Being noexcept, an exception that got past the catch would end the process. The catch takes
// every type, including the error hash throws when the digest fails.
std::string Redactor::text(std::string_view text, PathMode pathMode) const noexcept {
    try {
        return redactText(text, pathMode);
    } catch (...) {
        return std::string(failedRedaction);
    }
}

// Applies the path rules alone: the secret patterns and the user and computer names are not looked
// for here, unlike in text.
std::string Redactor::path(std::string_view path, PathMode mode) const noexcept {
    try {
        return redactPath(path, mode);
    } catch (...) {
        return std::string(failedRedaction);
    }
}

// A failure anywhere in the tree replaces the whole value with one string, so a half-processed
// document is never returned and callers cannot count on getting an object back for an object.
JSONValue Redactor::json(const JSONValue& value, PathMode pathMode) const noexcept {
    try {
        return redactJSON(value, pathMode);
    } catch (...) {
        return JSONValue(failedRedaction);
    }
}

// Runs four passes: secrets, paths, user name, computer name. Paths come before the user name
// because the homes are compared literally: once "/srv/u1x" had become "/srv/<user>", it would no
// longer be recognised as the user's home and shortened to "~".
std::string Redactor::redactText(std::string_view input, PathMode pathMode) const {
    icu::UnicodeString text = unicode(input);
    for (const auto& secret : secretPatterns()) {
        text = replacedAll(*secret.pattern, text, secret.replacement);
    }

    if (pathMode != PathMode::keep && patterns_->path) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexMatcher> matcher(patterns_->path->matcher(text, status));
        if (U_SUCCESS(status)) {
            icu::UnicodeString rebuilt;
            // Index of the first UTF-16 unit of text not yet in rebuilt. For "see ~/a now" the
            // match spans 4 to 7: "see " is copied, then the redacted path, copied becomes 7, and
            // " now" follows after the loop.
            int32_t copied = 0;
            while (matcher->find(status) && U_SUCCESS(status)) {
                const int32_t start = matcher->start(status);
                const int32_t end = matcher->end(status);
                if (U_FAILURE(status)) {
                    break;
                }
                rebuilt.append(text, copied, start - copied);
                // The temporary substring only points into text, so it is converted to a string of
                // its own at once.
                std::string match = utf8(text.tempSubStringBetween(start, end));
                // Written out in full, the path takes the same route as an absolute one. With the
                // home "/srv/u1", "~/a" becomes "/srv/u1/a", and homeRelativePath folds it back to
                // "~/a". substr(1) drops the tilde and keeps the slash.
                if (match.starts_with("~/")) {
                    match = homeDirectory_ + match.substr(1);
                }
                rebuilt.append(unicode(redactPath(match, pathMode)));
                copied = end;
            }
            if (U_SUCCESS(status)) {
                rebuilt.append(text, copied, text.length() - copied);
                // The matcher refers to text without copying it, so it has to be gone before text
                // is assigned a new value.
                matcher.reset();
                text = rebuilt;
            }
        }
    }

    if (patterns_->userName) {
        text = replacedAll(*patterns_->userName, text, icu::UnicodeString(u"<user>"));
    }
    // A literal, case-sensitive replacement without word boundaries, unlike the user name, so the
    // name is also found inside longer words. That makes the minimum of three characters matter
    // here too.
    if (computerName_) {
        const icu::UnicodeString name = unicode(*computerName_);
        if (name.countChar32() >= 3) {
            text.findAndReplace(name, icu::UnicodeString(u"<host>"));
        }
    }
    return utf8(text);
}

// Tries the user's own homes before the general prefixes; otherwise "/home/u1/a" would become
// "/home/<user>/a" instead of "~/a". Another user's "/home/u2/a" does become "/home/<user>/a", and
// a path outside all homes is returned unchanged.
std::string Redactor::homeRelativePath(std::string_view path) const {
    for (const auto& home : ownHomes_) {
        if (path == home) {
            return "~";
        }
        // The slash check keeps the home "/home/u1" from claiming "/home/u10/a". The size check
        // before it makes sure the indexed character exists.
        if (path.starts_with(home) && path.size() > home.size() && path[home.size()] == '/') {
            return "~" + std::string(path.substr(home.size()));
        }
    }
    // Other users' folders keep their place but lose the name. "Shared" is the folder all
    // users share, not a person.
    for (const std::string_view prefix : {"/Users/", "/home/"}) {
        if (path.starts_with(prefix)) {
            const auto rest = path.substr(prefix.size());
            const auto slash = rest.find('/');
            // With no further slash, find gives npos and substr takes the whole rest, so
            // "/Users/Shared" and "/Users/Shared/a" are both recognised.
            if (rest.substr(0, slash) == "Shared") {
                return std::string(path);
            }
            return std::string(prefix) + "<user>" +
                   std::string(slash == std::string_view::npos ? "" : rest.substr(slash));
        }
    }
    // The superuser's home is named after the account, like any other user's.
    if (path == "/root" || path.starts_with("/root/")) {
        // 5 is the length of "/root", so "/root/a" becomes "/<user>/a" and "/root" alone becomes
        // "/<user>".
        return "/<user>" + std::string(path.substr(5));
    }
    return std::string(path);
}

// Leaves a component readable if it is a well-known folder name or has the form of a bundle
// identifier, and replaces it with a salted hash otherwise. An empty component, as before a
// leading slash, and the "<user>" that homeRelativePath inserts pass through, so the shape of the
// path survives.
std::string Redactor::structuralComponent(std::string_view component) const {
    if (component.empty() || component == "<user>" || knownComponents().contains(component) ||
        looksLikeBundleID(component)) {
        return std::string(component);
    }
    std::string suffix;
    // A leading period marks a hidden file, not an extension.
    if (const auto dot = component.rfind('.'); dot != std::string_view::npos && dot > 0) {
        const auto extension = unicode(component.substr(dot + 1));
        const auto length = extension.countChar32();
        // Only a short, purely alphanumeric ending is shown as an extension: "plan.pdf" gives a
        // hash followed by ".pdf", while "plan.my notes" gives the hash alone because of the
        // space.
        if (length >= 1 && length <= 12 && isAlphanumeric(extension)) {
            suffix = std::string(component.substr(dot));
        }
    }
    // The hash covers the full component with its extension, so "plan.pdf" and "plan.txt" get
    // unrelated hashes.
    return "<" + hash(component) + ">" + suffix;
}

// Each mode builds on the one before: keep returns the path as it is, homeRelative stops after the
// home or user name is replaced, and the remaining mode goes on to treat every component.
std::string Redactor::redactPath(std::string_view path, PathMode mode) const {
    if (mode == PathMode::keep) {
        return std::string(path);
    }
    std::string relative = homeRelativePath(path);
    if (mode == PathMode::homeRelative) {
        return relative;
    }
    std::string result;
    std::string_view rest = relative;
    // For "~/Documents/plan.pdf" the first two components are known and stay, and the last becomes
    // a hash with ".pdf". After a trailing slash the loop runs once more on an empty component, so
    // that slash is kept.
    while (true) {
        const auto slash = rest.find('/');
        result += structuralComponent(rest.substr(0, slash));
        if (slash == std::string_view::npos) {
            break;
        }
        result += '/';
        rest.remove_prefix(slash + 1);
    }
    return result;
}

// Rebuilds objects and arrays recursively and rewrites only the strings in them. Object keys are
// copied as they are, and values of other kinds, such as numbers, come back unchanged.
JSONValue Redactor::redactJSON(const JSONValue& value, PathMode pathMode) const {
    if (const auto* members = value.as<JSONValue::Object>()) {
        JSONValue::Object result;
        for (const auto& [key, member] : *members) {
            result.emplace(key, redactJSON(member, pathMode));
        }
        return result;
    }
    if (const auto* elements = value.as<JSONValue::Array>()) {
        JSONValue::Array result;
        result.reserve(elements->size());
        for (const auto& element : *elements) {
            result.push_back(redactJSON(element, pathMode));
        }
        return result;
    }
    if (const auto* text = value.as<std::string>()) {
        // A string that starts with a slash is first taken as one path from end to end, so a space
        // does not cut it short as it would in free text: "My Files" is one component. The text
        // pass then still looks for secrets and names in the result.
        if (text->starts_with('/')) {
            return redactText(redactPath(*text, pathMode), pathMode);
        }
        return redactText(*text, pathMode);
    }
    return value;
}

// The first four digest bytes as eight hex digits. With one salt the same name always gives the
// same token, so repeated names can be matched up within the output; another salt gives other
// tokens.
std::string Redactor::hash(std::string_view text) const {
    const std::string input = salt_ + std::string(text);
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_Digest(input.data(), input.size(), digest.data(), &length, EVP_sha256(), nullptr) !=
            1 ||
        length < 4) {
        throw std::runtime_error("SHA-256 is unavailable.");
    }
    return fmt::format("{:02x}{:02x}{:02x}{:02x}", digest[0], digest[1], digest[2], digest[3]);
}

// Accepts three to eight labels separated by periods, led by one of firstLabels in lower case:
// "com.example.app" qualifies, while "com.example" has too few labels and "Com.example.app" the
// wrong first one. Identifiers that qualify are shown in full by structuralComponent.
bool Redactor::looksLikeBundleID(std::string_view text) {
    static constexpr std::array<std::string_view, 13> firstLabels{
        "com", "org", "net", "io", "dev", "app", "co", "ai", "us", "de", "uk", "me", "group"};
    if (text.size() > 80) {
        return false;
    }
    for (const char c : text) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        if (!allowed) {
            return false;
        }
    }
    std::vector<std::string_view> parts;
    std::string_view rest = text;
    while (true) {
        const auto dot = rest.find('.');
        // Empty labels are skipped and not counted, so "com..example" has two labels, not three.
        // It also means parts can be empty, which the size test rules out before front is called.
        if (const auto part = rest.substr(0, dot); !part.empty()) {
            parts.push_back(part);
        }
        if (dot == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(dot + 1);
    }
    return parts.size() >= 3 && parts.size() <= 8 &&
           std::find(firstLabels.begin(), firstLabels.end(), parts.front()) != firstLabels.end();
}

// Names listed here appear unhashed in structural paths, so an entry should be a generic folder
// name and nothing personal. Matching is exact and case-sensitive, which is why "Logs" and "logs"
// are both present, and "~" has to be here for the result of homeRelativePath to survive. The
// transparent std::less<> lets contains take a string_view without building a string.
const std::set<std::string, std::less<>>& Redactor::knownComponents() {
    // "home" is this platform's counterpart of "Users".
    static const std::set<std::string, std::less<>> components{"~",
                                                               "Library",
                                                               "Caches",
                                                               "Application Support",
                                                               "Containers",
                                                               "Group Containers",
                                                               "Preferences",
                                                               "Logs",
                                                               "Developer",
                                                               "Xcode",
                                                               "DerivedData",
                                                               "Archives",
                                                               "CoreSimulator",
                                                               "Devices",
                                                               "iOS DeviceSupport",
                                                               "Applications",
                                                               "System",
                                                               "Users",
                                                               "Shared",
                                                               "private",
                                                               "var",
                                                               "tmp",
                                                               "folders",
                                                               "usr",
                                                               "local",
                                                               "opt",
                                                               "homebrew",
                                                               "Cellar",
                                                               "Caskroom",
                                                               "Volumes",
                                                               "Data",
                                                               "Documents",
                                                               "Downloads",
                                                               "Desktop",
                                                               "Movies",
                                                               "Music",
                                                               "Pictures",
                                                               "node_modules",
                                                               ".npm",
                                                               "_cacache",
                                                               ".pnpm-store",
                                                               ".yarn",
                                                               "cache",
                                                               "Cache",
                                                               ".cargo",
                                                               "registry",
                                                               "target",
                                                               "debug",
                                                               "release",
                                                               ".gradle",
                                                               "caches",
                                                               ".m2",
                                                               ".android",
                                                               "avd",
                                                               ".cache",
                                                               "pip",
                                                               "uv",
                                                               "pypoetry",
                                                               "huggingface",
                                                               "hub",
                                                               ".ollama",
                                                               "models",
                                                               "blobs",
                                                               ".lmstudio",
                                                               ".claude",
                                                               ".codex",
                                                               ".cursor",
                                                               ".vscode",
                                                               "extensions",
                                                               "projects",
                                                               "sessions",
                                                               "logs",
                                                               "Code",
                                                               "Cursor",
                                                               "Docker",
                                                               "com.docker.docker",
                                                               "Homebrew",
                                                               "Trash",
                                                               ".Trash",
                                                               "venv",
                                                               ".venv",
                                                               "site-packages",
                                                               "build",
                                                               "dist",
                                                               ".git",
                                                               "Mail",
                                                               "Messages",
                                                               "Photos Library.photoslibrary",
                                                               "Mobile Documents",
                                                               "Saved Application State",
                                                               "WebKit",
                                                               "HTTPStorages",
                                                               "Cookies",
                                                               "Keychains",
                                                               ".ssh",
                                                               "Kestrin",
                                                               "home"};
    return components;
}

} // namespace orvane
