/*
 * Decides whether a file holds credentials, from its name first and from its contents where the
 * name leaves doubt. `holdsCredentials` ties the parts together: `isCredentialName` can settle the
 * matter without a read, the certificate-shaped names need `headHoldsPrivateKey` to agree, and
 * other files are tried for assigned secrets and then for a key header. Both content tests run
 * over text line by line through `anyLine`. Reads are capped and made with links refused and
 * regular files required, and a failed read counts as holding nothing.
 */
#include "OrvaneStorage/Rules/CredentialFileName.hpp"

#include "OrvaneCore/Text/LetterCase.hpp"
#include "Platform/SystemFiles.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <sys/stat.h>

namespace orvane::CredentialFileName {

namespace {

constexpr std::array<std::string_view, 4> passwordDatabases{".kdbx", ".kdb", ".psafe3", ".1pif"};
constexpr std::array<std::string_view, 2> certificateShaped{".pem", ".key"};
constexpr std::array<std::string_view, 3> keyContainers{".ppk", ".p12", ".pfx"};
constexpr std::array<std::string_view, 4> passwordFiles{".netrc", ".pgpass", ".my.cnf",
                                                        ".git-credentials"};
constexpr std::array<std::string_view, 3> examples{".example", ".sample", ".template"};
constexpr std::array<std::string_view, 9> dataExtensions{"",      ".json", ".db",  ".toml", ".xml",
                                                         ".yaml", ".yml",  ".ini", ".conf"};
// Where a certificate file may keep its key after a chain of certificates.
constexpr std::size_t certificateHeadBytes = 65536;
// A key file of any name is small; a larger file is never read for one.
constexpr std::size_t keyFileBytes = 65536;
// Where a key file of any name shows what it is.
constexpr std::size_t keyHeadBytes = 4096;
// An environment file is a few lines; a larger file is never read for a secret.
constexpr std::size_t environmentFileBytes = 65536;
// Parts of the names programs read a password, token or key from ("RESTIC_PASSWORD",
// "GITHUB_TOKEN", "AWS_SECRET_ACCESS_KEY", "OPENAI_API_KEY"), upper case.
constexpr std::array<std::string_view, 11> secretNameParts{
    "PASSWORD", "PASSWD",     "PASSPHRASE",  "SECRET",   "TOKEN",     "API_KEY",
    "APIKEY",   "ACCESS_KEY", "PRIVATE_KEY", "AUTH_KEY", "CREDENTIAL"};

template <std::size_t Count>
bool endsWithAny(std::string_view text, const std::array<std::string_view, Count>& endings) {
    return std::any_of(endings.begin(), endings.end(),
                       [&](std::string_view ending) { return text.ends_with(ending); });
}

bool isCertificateShaped(std::string_view lower) {
    return endsWithAny(lower, certificateShaped);
}

// The line of `text` that begins at `start`, without its end of line.
std::string_view lineAt(std::string_view text, std::size_t start) {
    // Stopping at a carriage return as well keeps it out of lines that end in CR LF, which the
    // `ends_with` tests for key headers depend on.
    const std::size_t end = text.find_first_of("\r\n", start);
    return text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

// Whether `test` holds for one of the lines of `text`, each without its end of line.
template <typename Test> bool anyLine(std::string_view text, Test test) {
    for (std::size_t at = 0; at < text.size();) {
        if (test(lineAt(text, at))) {
            return true;
        }
        // Advances by line feed alone, so CR LF does not produce an extra empty line between two
        // real ones.
        const std::size_t next = text.find('\n', at);
        if (next == std::string_view::npos) {
            break;
        }
        at = next + 1;
    }
    return false;
}

bool isNameCharacter(char c) {
    // The cast is required: `std::isalnum` is undefined for negative values, which bytes from 0x80
    // up have where `char` is signed.
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '-' || c == '.';
}

std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Whether one line sets a secret: "[export ]NAME=value" or "name = value" or "name: value".
bool lineAssignsSecret(std::string_view line) {
    line = trimmed(line);
    // "export GITHUB_TOKEN=abc" loses its first 7 characters here; the name then reads
    // "GITHUB_TOKEN", the rest "=abc" and the value "abc", so the line counts because of "TOKEN".
    if (line.starts_with("export ")) {
        line = trimmed(line.substr(7));
    }
    std::size_t end = 0;
    while (end < line.size() && isNameCharacter(line[end])) {
        ++end;
    }
    // A line that starts with another character, such as the quote of a JSON key or a brace, has
    // no name and sets nothing here.
    if (end == 0) {
        return false;
    }
    std::string name(line.substr(0, end));
    std::string_view rest = trimmed(line.substr(end));
    if (rest.empty() || (rest.front() != '=' && rest.front() != ':')) {
        return false;
    }
    rest = trimmed(rest.substr(1));
    // A pair of quotes with nothing between them is a name set to nothing, as in a template to be
    // filled in.
    if (rest.empty() || rest == "\"\"" || rest == "''") {
        return false;
    }
    std::transform(name.begin(), name.end(), name.begin(), [](char c) {
        return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    });
    // A part may stand anywhere in the name, so "my_db_password" counts through "PASSWORD" once it
    // is upper-cased.
    return std::any_of(secretNameParts.begin(), secretNameParts.end(),
                       [&](std::string_view part) { return name.find(part) != std::string::npos; });
}

} // namespace

bool isCredentialName(std::string_view name) {
    const std::string lower = lowercased(name);
    if (endsWithAny(lower, passwordDatabases) || isCertificateShaped(lower) ||
        endsWithAny(lower, keyContainers)) {
        return true;
    }
    // Ruling out a dot leaves "id_rsa.pub" aside while "id_rsa" counts; the length test rejects
    // the bare prefix.
    if (lower.starts_with("id_") && lower.size() > 3 && lower.find('.') == std::string::npos) {
        return true;
    }
    if (std::find(passwordFiles.begin(), passwordFiles.end(), lower) != passwordFiles.end() ||
        lower == ".env") {
        return true;
    }
    // ".env.local" counts, while ".env.example" goes on to the remaining tests.
    if (lower.starts_with(".env.") && !endsWithAny(lower, examples)) {
        return true;
    }
    if (lower.find("credentials") != std::string::npos && lower.ends_with(".json")) {
        return true;
    }
    if (lower.starts_with("credentials")) {
        // 11 is the length of "credentials", so `rest` is what follows it: "credentials.toml"
        // leaves ".toml" and counts, "credentials.cpp" leaves ".cpp" and does not.
        const std::string_view rest = std::string_view(lower).substr(11);
        return std::find(dataExtensions.begin(), dataExtensions.end(), rest) !=
               dataExtensions.end();
    }
    return false;
}

bool headHoldsPrivateKey(std::string_view head) {
    return anyLine(head, [](std::string_view line) {
        // The header must start its line. Checking both ends of the BEGIN line covers the kinds
        // between them, such as "RSA" or "ENCRYPTED", without listing them, and leaves out
        // "-----BEGIN CERTIFICATE-----".
        return line.starts_with("PuTTY-User-Key-File-") ||
               (line.starts_with("-----BEGIN ") &&
                (line.ends_with("PRIVATE KEY-----") || line.ends_with("PRIVATE KEY BLOCK-----")));
    });
}

bool mayAssignSecrets(std::string_view name) {
    const std::string lower = lowercased(name);
    return lower.ends_with(".env") || lower == ".envrc" ||
           lower.find("credentials") != std::string::npos;
}

bool assignsSecrets(std::string_view text) {
    return anyLine(text, [](std::string_view line) {
        // The comment test trims first, so an indented "#" line is passed over too.
        return !trimmed(line).starts_with('#') && lineAssignsSecret(line);
    });
}

bool fileAssignsSecrets(const std::string& path, std::int64_t bytes) {
    // A negative size is refused before the cast to an unsigned type.
    if (bytes < 0 || static_cast<std::size_t>(bytes) > environmentFileBytes) {
        return false;
    }
    const auto text = platform::SystemFiles::read(
        path, platform::SystemFiles::ReadRules{
                  .cap = environmentFileBytes, .refuseLinks = true, .regularOnly = true});
    return text && assignsSecrets(*text);
}

bool holdsCredentials(const std::string& path, std::string_view name, std::int64_t bytes) {
    if (isCredentialName(name)) {
        // Names other than the certificate-shaped ones are conclusive, so the file need not be
        // readable to count.
        if (!isCertificateShaped(lowercased(name))) {
            return true;
        }
        const auto head = platform::SystemFiles::read(
            path, platform::SystemFiles::ReadRules{
                      .cap = certificateHeadBytes, .refuseLinks = true, .regularOnly = true});
        // For "*.pem" and "*.key" this answer is final: a file without a key header is not tried
        // for assigned secrets afterwards.
        return head && headHoldsPrivateKey(*head);
    }
    // When this finds no secret the file still goes on to the key header test below, so a key
    // stored under such a name is found.
    if (mayAssignSecrets(name) && fileAssignsSecrets(path, bytes)) {
        return true;
    }
    if (bytes < 0 || static_cast<std::size_t>(bytes) > keyFileBytes) {
        return false;
    }
    // The size limit above applies to the whole file, while the read asks for the first 4096
    // bytes, where a header is expected.
    const auto head = platform::SystemFiles::read(
        path, platform::SystemFiles::ReadRules{
                  .cap = keyHeadBytes, .refuseLinks = true, .regularOnly = true});
    return head && headHoldsPrivateKey(*head);
}

bool holdsCredentials(const std::string& path) {
    struct stat status {};
    // `lstat` describes a link itself, so a link to a key file is not a regular file here and
    // holds nothing.
    if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return false;
    }
    const std::size_t slash = path.rfind('/');
    // `name` is a view into `path`, which outlives the call below.
    const std::string_view name = slash == std::string::npos
                                      ? std::string_view(path)
                                      : std::string_view(path).substr(slash + 1);
    return holdsCredentials(path, name, status.st_size);
}

} // namespace orvane::CredentialFileName
