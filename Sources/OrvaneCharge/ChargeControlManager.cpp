#include "OrvaneCharge/ChargeControlManager.hpp"

#include "OrvaneCore/Text/UTF8.hpp"
#include "Platform/ChildProcess.hpp"
#include "Platform/SystemFiles.hpp"

#include <iterator>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {

namespace {

// Small documents only: a status or configuration larger than this is not one.
constexpr std::size_t maximumDocumentSize = 1024 * 1024;

std::optional<std::string> readSmallFile(const std::filesystem::path& path) {
    // Without following a link and without waiting on a FIFO someone put there.
    return platform::SystemFiles::read(path,
                                       platform::SystemFiles::placedFile(maximumDocumentSize));
}

template <typename T> std::optional<T> decodeDocument(const std::string& text) {
    try {
        return JSONValue::parse(text).decode<T>();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

ChargeControlManager::ChargeControlManager(ChargeControlPaths paths,
                                           std::shared_ptr<PrivilegedRunner> runner,
                                           std::shared_ptr<AuditLog> audit, bool isAppleSilicon,
                                           bool hasBattery, Clock now, Settings settings)
    : paths_(std::move(paths)), runner_(std::move(runner)), audit_(std::move(audit)),
      isAppleSilicon_(isAppleSilicon), hasBattery_(hasBattery), now_(std::move(now)),
      settings_(std::move(settings)) {}

// Whether `path` may be run with this process's rights, which may be root's: the file itself
// (not a link) is a regular, executable file that belongs to root or to this user and that
// nobody else can change.
bool ChargeControlManager::isTrustedProgram(const std::filesystem::path& path) {
    struct stat status {};
    if (path.empty() || ::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return false;
    }
    if (status.st_uid != 0 && status.st_uid != ::geteuid()) {
        return false;
    }
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return false;
    }
    return ::access(path.c_str(), X_OK) == 0;
}

std::optional<ChargeProbe> ChargeControlManager::probe() const {
    if (!isTrustedProgram(paths_.bundledDaemon)) {
        return std::nullopt;
    }
    // Both streams are drained together and the time is bounded, so a daemon that hangs or
    // floods its error output can neither stall the state nor fill memory.
    platform::RunOptions options;
    options.outputLimit = settings_.probeOutputLimit;
    platform::RunResult result;
    try {
        result = platform::run(paths_.bundledDaemon, {"probe", "--json"}, settings_.probeTimeout,
                               options);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (result.timedOut || result.discardedOutputBytes > 0 || !result.termination ||
        *result.termination != platform::Termination::exited(0)) {
        return std::nullopt;
    }
    return decodeDocument<ChargeProbe>(result.standardOutput);
}

std::optional<ChargeDaemonStatus> ChargeControlManager::daemonStatus() const {
    const auto text = readSmallFile(paths_.statusFile);
    if (!text) {
        return std::nullopt;
    }
    return decodeDocument<ChargeDaemonStatus>(*text);
}

ChargeConfig ChargeControlManager::currentConfig() const {
    const auto text = readSmallFile(paths_.configFile());
    if (!text || !isValidUTF8(*text)) {
        return ChargeConfig();
    }
    return ChargeConfig::parse(*text);
}

} // namespace orvane
