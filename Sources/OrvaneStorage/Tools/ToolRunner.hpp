#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// The one way the storage code finds and runs a command-line tool. A tool is found by name
// in a fixed list of folders, never through this process's search path; it runs without a
// shell, with standard input from /dev/null, in the folder "/", with a small fixed
// environment unless the caller gives one, and is ended at a time-out. Both output streams
// are read while it runs, so a tool that fills a pipe never stalls.
//
// The folders are fixed when the runner is made and nothing else is kept, so one runner may
// be used from any number of threads at once. Runs share nothing.
class ToolRunner {
public:
    struct Output {
        // The exit status; for a tool ended by a signal, the signal's number. Never 0 for a
        // tool ended by a signal or at the time-out.
        std::int32_t status = 0;
        // Both streams as UTF-8, invalid bytes replaced by U+FFFD. At most 64 MiB of each
        // is kept; the rest is read and dropped.
        std::string stdout;
        std::string stderr;
        bool timedOut = false;
    };

    // The tool folders as the other platform names them, in their search order.
    static const std::vector<std::string>& namedFolders();

    // A runner over the named folders as they are on this system (the Homebrew folder of
    // Linux in place of "/opt/homebrew/bin"), then the running user's own tool folders.
    static ToolRunner standard();
    // The same with the tool folders of the user whose home folder is `home`.
    static ToolRunner forHome(std::string_view home);

    // Where a user's own installers put tools, searched after the system's folders, so that a
    // tool the system has is the system's: "~/.local/bin" (pipx, uv, pip --user) and the bin
    // folder of each Node.js version nvm installed, the newest version first.
    static std::vector<std::string> userFolders(std::string_view home);

    // A runner that searches exactly `folders`, in order (tests put stand-in tools there).
    explicit ToolRunner(std::vector<std::string> folders);

    const std::vector<std::string>& folders() const { return folders_; }

    // The full path of the tool. A name containing "/" is taken as a path and given back when
    // it names a regular file this process may execute; a bare name is the first such file in
    // the folders. Nothing otherwise.
    std::optional<std::string> locate(std::string_view tool) const;

    // Runs the located tool with `arguments`. The environment is `environment` when given,
    // otherwise exactly PATH (the folders joined by ":"), HOME (this user's home folder) and
    // LANG "en_US.UTF-8"; HOMEBREW_NO_AUTO_UPDATE is "1" in both cases. After `timeout`
    // seconds the tool's process group gets SIGTERM, and SIGKILL 3 seconds later; output
    // that something it started holds open is read for at most 2 seconds after it ends.
    // Nothing when the tool is not found or cannot be started. Never throws.
    std::optional<Output>
    run(std::string_view tool, const std::vector<std::string>& arguments, double timeout,
        const std::optional<std::map<std::string, std::string>>& environment = std::nullopt) const;

private:
    std::vector<std::string> folders_;
};

} // namespace orvane
