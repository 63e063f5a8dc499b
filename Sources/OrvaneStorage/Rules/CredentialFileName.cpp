#include "OrvaneStorage/Rules/CredentialFileName.hpp"

#include "OrvaneCore/Text/LetterCase.hpp"
#include "Platform/FileDescriptor.hpp"
#include "Platform/FullIO.hpp"

#include <algorithm>
#include <array>
#include <fcntl.h>

namespace orvane::CredentialFileName {

namespace {

constexpr std::array<std::string_view, 4> passwordDatabases{".kdbx", ".kdb", ".psafe3", ".1pif"};
constexpr std::array<std::string_view, 2> certificateShaped{".pem", ".key"};
constexpr std::array<std::string_view, 3> examples{".example", ".sample", ".template"};
constexpr std::array<std::string_view, 9> dataExtensions{"",      ".json", ".db",  ".toml", ".xml",
                                                         ".yaml", ".yml",  ".ini", ".conf"};
constexpr std::size_t inspectedBytes = 65536;

template <std::size_t Count>
bool endsWithAny(std::string_view text, const std::array<std::string_view, Count>& endings) {
    return std::any_of(endings.begin(), endings.end(),
                       [&](std::string_view ending) { return text.ends_with(ending); });
}

bool isCertificateShaped(std::string_view lower) {
    return endsWithAny(lower, certificateShaped);
}

bool holdsPrivateKey(const std::string& path) {
    const platform::FileDescriptor file(
        ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file) {
        return false;
    }
    std::string head(inspectedBytes, '\0');
    const ssize_t got = platform::FullIO::read(file.get(), head.data(), head.size());
    if (got < 0) {
        return false;
    }
    head.resize(static_cast<std::size_t>(got));
    return head.find("PRIVATE KEY-----") != std::string::npos;
}

} // namespace

bool isCredentialName(std::string_view name) {
    const std::string lower = lowercased(name);
    if (endsWithAny(lower, passwordDatabases) || isCertificateShaped(lower)) {
        return true;
    }
    if (lower.starts_with("id_") && lower.size() > 3 && lower.find('.') == std::string::npos) {
        return true;
    }
    if (lower == ".netrc" || lower == ".env") {
        return true;
    }
    if (lower.starts_with(".env.") && !endsWithAny(lower, examples)) {
        return true;
    }
    if (lower.starts_with("credentials")) {
        const std::string_view rest = std::string_view(lower).substr(11);
        return std::find(dataExtensions.begin(), dataExtensions.end(), rest) !=
               dataExtensions.end();
    }
    return false;
}

bool holdsCredentials(const std::string& path, std::string_view name) {
    if (!isCredentialName(name)) {
        return false;
    }
    return !isCertificateShaped(lowercased(name)) || holdsPrivateKey(path);
}

} // namespace orvane::CredentialFileName
