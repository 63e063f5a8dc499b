/*
 * Composes the shell commands that install and remove the helper as a systemd service, and finds
 * the helper binary beside the running program. Nothing is executed here: installCommand and
 * uninstallCommand only return text, which needs root rights when it is run.
 */
#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneStorage/SystemHelper/SystemHelperService.hpp"

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::SystemHelperService {
namespace {

constexpr const char* serviceManager = "/usr/bin/systemctl";
constexpr std::string_view helperName = "kestrin-syshelper";

// One word for the shell, whatever the path holds.
std::string quoted(std::string_view path) {
    std::string word = "'";
    for (const char character : path) {
        // A single quote cannot be escaped inside single quotes, so the word is closed, an escaped
        // quote added and the word reopened: a'b becomes 'a'\''b'.
        if (character == '\'') {
            word += "'\\''";
        } else {
            word += character;
        }
    }
    return word + "'";
}

std::string unitName() {
    return std::string(label) + ".service";
}

std::string unitText() {
    // The text ends without a line break because installCommand adds the one that puts the closing
    // KESTRIN_UNIT on its own line.
    return "[Unit]\n"
           "Description=Kestrin system helper\n"
           "[Service]\n"
           "ExecStart=" +
           installedBinary() +
           " serve\n"
           "RuntimeDirectory=kestrin\n"
           "RuntimeDirectoryMode=0755\n"
           "Restart=always\n"
           "[Install]\n"
           "WantedBy=multi-user.target";
}

} // namespace

std::string installCommand(const std::string& bundledHelper) {
    const std::string unit = quoted(daemonPlist());
    const std::string folder = PathUtil::parent(installedBinary()).value_or("/");
    // The order matters. The old service is stopped first, since enable --now would leave a
    // running one on its old binary; "|| true" covers a first install, where there is none. The
    // quoted KESTRIN_UNIT keeps the shell from expanding anything in the unit text. The reload
    // lets systemd read the new unit before it is enabled.
    return std::string(serviceManager) + " disable --now " + quoted(unitName()) +
           " 2>/dev/null || true\n" + "/bin/mkdir -p " + quoted(folder) + "\n" +
           "/usr/bin/install -o root -g root -m 755 " + quoted(bundledHelper) + " " +
           quoted(installedBinary()) + "\n" + "/bin/cat > " + unit + " <<'KESTRIN_UNIT'\n" +
           unitText() + "\nKESTRIN_UNIT\n" + "/bin/chown root:root " + unit + "\n" +
           "/bin/chmod 644 " + unit + "\n" + serviceManager + " daemon-reload && " +
           serviceManager + " enable --now " + quoted(unitName());
}

std::string uninstallCommand() {
    // systemd keeps a removed unit's definition until it reloads: without the reload the
    // service would still be listed, and a later install could meet the stale one.
    return std::string(serviceManager) + " disable --now '" + unitName() +
           "' 2>/dev/null || true\n/bin/rm -f '" + daemonPlist() + "' '" + installedBinary() +
           "' '" + socketPath() + "'\n" + serviceManager + " daemon-reload";
}

std::optional<std::string> bundledHelper() {
    char executable[PATH_MAX];
    // readlink adds no terminating zero, so the string is built from the returned length.
    const ssize_t length = ::readlink("/proc/self/exe", executable, sizeof executable - 1);
    if (length <= 0) {
        return std::nullopt;
    }
    const std::string self(executable, static_cast<std::size_t>(length));
    const std::string helper =
        PathUtil::join(PathUtil::parent(self).value_or("/"), std::string(helperName));
    struct stat status {};
    // lstat does not follow links, so a symbolic link under the helper's name is not accepted as
    // the binary.
    if (::lstat(helper.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    return helper;
}

} // namespace orvane::SystemHelperService
