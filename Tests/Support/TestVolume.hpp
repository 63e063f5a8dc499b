#pragma once

#include "Platform/FileDescriptor.hpp"
#include "Support/LeftoverVolumes.hpp"
#include "Support/TemporaryFolder.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <linux/loop.h>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace orvane::testing {

// A real volume of a chosen file system for tests: a sparse image file in a temporary
// folder, formatted and loop-mounted. Unmounted and removed when destroyed, also when the
// test fails; what a killed test process left mounted is unmounted when the next volume is
// made (LeftoverVolumes). Needs root and a loop device; `make` says why when it cannot, and
// the test skips with that reason:
//
//     std::string why;
//     auto volume = TestVolume::make(TestVolume::Kind::btrfs, why);
//     if (!volume) GTEST_SKIP() << why;
class TestVolume {
public:
    // ext3 with 128-byte inodes stamps whole seconds, as ext2 does; vfat stamps modification
    // times in steps of two seconds and keeps no change time on disk; exFAT through FUSE
    // (where the kernel has no exFAT) refuses rename flags and second names, and its change
    // time follows the modification time; FAT through fusefat moves no time on a write,
    // keeps no second names and will not rename a folder over another.
    enum class Kind { btrfs, xfs, ext4, ext3SmallInodes, vfat, exfatFuse, fatFuse };

    struct Options {
        // Mount options, as for mount -o (for example "compress=zstd").
        std::string mountOptions;
        // Where to mount it; a folder of its own when empty. It must exist.
        std::string mountAt;
        // The image's length; sparse, so a large one costs next to nothing. XFS wants at
        // least 300 MB.
        off_t imageBytes = 320L * 1024 * 1024;
    };

    static std::unique_ptr<TestVolume> make(Kind kind, std::string& whyNot) {
        return make(kind, Options{}, whyNot);
    }

    static std::unique_ptr<TestVolume> make(Kind kind, const Options& options,
                                            std::string& whyNot) {
        if (::geteuid() != 0) {
            whyNot = "mounting a test volume needs root";
            return nullptr;
        }
        LeftoverVolumes::sweep();
        std::unique_ptr<TestVolume> volume(new TestVolume());
        const std::string image = volume->folder_ / "volume.img";
        {
            const int fd = ::open(image.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
            const bool sized = fd >= 0 && ::ftruncate(fd, options.imageBytes) == 0;
            if (fd >= 0) {
                ::close(fd);
            }
            if (!sized) {
                whyNot = "cannot make a volume image: " + std::string(std::strerror(errno));
                return nullptr;
            }
        }
        const std::vector<std::string> format = formatCommand(kind, image);
        if (run(format) != 0) {
            whyNot = "cannot format a test volume with " + format.front() + " (is it installed?)";
            return nullptr;
        }
        if (options.mountAt.empty()) {
            volume->folder_.makeFolder("mnt");
            volume->mountPoint_ = volume->folder_ / "mnt";
        } else {
            volume->mountPoint_ = options.mountAt;
        }
        std::vector<std::string> mount = {"mount", "-o", "loop", image, volume->mountPoint_};
        if (kind == Kind::fatFuse) {
            mount = {"fusefat", "-o", "rw+", image, volume->mountPoint_};
        } else if (kind == Kind::exfatFuse) {
            mount.insert(mount.begin() + 3, {"-t", "exfat-fuse"});
        }
        if (!options.mountOptions.empty()) {
            mount[2] += "," + options.mountOptions;
        }
        volume->mountCommand_ = mount;
        if (const int status = run(mount); status != 0) {
            if (kind == Kind::fatFuse && status == 127) {
                whyNot = "fusefat is not installed (scripts/install-deps installs it)";
                return nullptr;
            }
            whyNot = "cannot loop-mount a test volume here (no loop device, or the kernel lacks "
                     "the file system)";
            return nullptr;
        }
        volume->mounted_ = true;
        return volume;
    }

    TestVolume(const TestVolume&) = delete;
    TestVolume& operator=(const TestVolume&) = delete;
    ~TestVolume() { unmount(); }

    const std::string& mountPoint() const { return mountPoint_; }
    std::string operator/(const std::string& relative) const {
        return mountPoint_ + "/" + relative;
    }

    // Unmounts now; the loop device goes with the mount. Harmless when already unmounted.
    void unmount() {
        if (!mounted_) {
            return;
        }
        ::sync();
        if (::umount2(mountPoint_.c_str(), 0) != 0) {
            ::umount2(mountPoint_.c_str(), MNT_DETACH); // still busy: let it go when free
        }
        mounted_ = false;
    }

    // Mounts the image again where it was, after `unmount`; false when that fails. Through a
    // loop device of its own, bound here: the one of a FUSE volume whose daemon was killed can
    // stay bound to the image for a while, and mount would take it, or refuse to bind another.
    bool mountAgain() {
        if (mounted_) {
            return true;
        }
        std::vector<std::string> mount = mountCommand_;
        LoopDevice loop;
        if (mount.front() == "mount") {
            loop = boundLoopDevice(imagePath());
            if (!loop.fd) {
                return false;
            }
            const std::string options = mount[2].substr(4);
            mount.erase(mount.begin() + 1, mount.begin() + 3);
            if (!options.empty()) {
                mount.insert(mount.begin() + 1, {"-o", options.substr(1)});
            }
            *std::find(mount.begin(), mount.end(), imagePath()) = loop.path;
        }
        mounted_ = run(mount) == 0;
        return mounted_;
    }

    // Ends the FUSE daemon of a volume mounted through FUSE at once, as pulling the stick out
    // ends it: every call on the volume then fails with ENOTCONN until it is unmounted.
    // Returns once the daemon is gone; false when it was not found.
    bool stopAnswering() const {
        const auto daemon = fuseDaemon();
        if (!daemon || ::kill(*daemon, SIGKILL) != 0) {
            return false;
        }
        // Reparented to init, which reaps it soon; until then it is a zombie.
        while (::kill(*daemon, 0) == 0 && !isZombie(*daemon)) {
            ::usleep(1000);
        }
        return true;
    }

    // Writes every volume's dirty data, so that extent maps show where data really lies.
    static void flushAll() { ::sync(); }

    // Runs a command with its output discarded; its exit status, or -1.
    static int run(const std::vector<std::string>& command) {
        std::vector<char*> arguments;
        for (const std::string& argument : command) {
            arguments.push_back(const_cast<char*>(argument.c_str()));
        }
        arguments.push_back(nullptr);
        const pid_t child = ::fork();
        if (child < 0) {
            return -1;
        }
        if (child == 0) {
            const int null = ::open("/dev/null", O_RDWR);
            if (null >= 0) {
                ::dup2(null, 0);
                ::dup2(null, 1);
                ::dup2(null, 2);
            }
            ::execvp(arguments[0], arguments.data());
            ::_exit(127);
        }
        int status = 0;
        while (::waitpid(child, &status, 0) < 0) {
            if (errno != EINTR) {
                return -1;
            }
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    TestVolume() = default;

    // The process whose arguments name this mount point: the FUSE daemon serving it.
    std::optional<pid_t> fuseDaemon() const {
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            const std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos) {
                continue;
            }
            std::ifstream file(entry.path() / "cmdline", std::ios::binary);
            std::string arguments{std::istreambuf_iterator<char>(file), {}};
            std::vector<std::string> words;
            for (std::size_t start = 0; start < arguments.size();) {
                const std::size_t end = std::min(arguments.find('\0', start), arguments.size());
                words.push_back(arguments.substr(start, end - start));
                start = end + 1;
            }
            const auto pid = static_cast<pid_t>(std::stol(name));
            if (pid != ::getpid() && words.size() > 1 &&
                std::find(words.begin() + 1, words.end(), mountPoint_) != words.end()) {
                return pid;
            }
        }
        return std::nullopt;
    }

    std::string imagePath() const { return folder_ / "volume.img"; }

    struct LoopDevice {
        platform::FileDescriptor fd;
        std::string path;
    };

    // A free loop device bound to `image`, cleared once nothing holds it any more.
    static LoopDevice boundLoopDevice(const std::string& image) {
        const platform::FileDescriptor control(::open("/dev/loop-control", O_RDWR | O_CLOEXEC));
        const int number = control ? ::ioctl(control.get(), LOOP_CTL_GET_FREE) : -1;
        if (number < 0) {
            return {};
        }
        LoopDevice loop{{}, "/dev/loop" + std::to_string(number)};
        loop.fd.reset(::open(loop.path.c_str(), O_RDWR | O_CLOEXEC));
        const platform::FileDescriptor backing(::open(image.c_str(), O_RDWR | O_CLOEXEC));
        loop_config config{};
        config.fd = static_cast<std::uint32_t>(backing.get());
        config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
        if (!loop.fd || !backing || ::ioctl(loop.fd.get(), LOOP_CONFIGURE, &config) != 0) {
            return {};
        }
        return loop;
    }

    static bool isZombie(pid_t pid) {
        std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
        std::string stat{std::istreambuf_iterator<char>(file), {}};
        const std::size_t close = stat.rfind(')');
        return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
    }

    static std::vector<std::string> formatCommand(Kind kind, const std::string& image) {
        switch (kind) {
        case Kind::btrfs:
            return {"mkfs.btrfs", "-q", "-f", image};
        case Kind::xfs:
            return {"mkfs.xfs", "-q", "-f", image};
        case Kind::ext3SmallInodes:
            return {"mkfs.ext3", "-q", "-F", "-I", "128", image};
        case Kind::vfat:
        case Kind::fatFuse:
            return {"mkfs.vfat", image};
        case Kind::exfatFuse:
            return {"mkfs.exfat", image};
        case Kind::ext4:
            break;
        }
        return {"mkfs.ext4", "-q", "-F", image};
    }

    // Named after this process, which tells a later run whose it is.
    TemporaryFolder folder_{std::filesystem::temp_directory_path(),
                            LeftoverVolumes::folderPrefix(::getpid())};
    std::string mountPoint_;
    std::vector<std::string> mountCommand_;
    bool mounted_ = false;
};

// The file system's name, which also names a test case of each kind.
inline void PrintTo(const TestVolume::Kind& kind, std::ostream* stream) {
    switch (kind) {
    case TestVolume::Kind::btrfs:
        *stream << "btrfs";
        return;
    case TestVolume::Kind::xfs:
        *stream << "xfs";
        return;
    case TestVolume::Kind::ext4:
        *stream << "ext4";
        return;
    case TestVolume::Kind::ext3SmallInodes:
        *stream << "ext3_128";
        return;
    case TestVolume::Kind::vfat:
        *stream << "vfat";
        return;
    case TestVolume::Kind::exfatFuse:
        *stream << "exfat_fuse";
        return;
    case TestVolume::Kind::fatFuse:
        *stream << "fat_fusefat";
        return;
    }
}

} // namespace orvane::testing
