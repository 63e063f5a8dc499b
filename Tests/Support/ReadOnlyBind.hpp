#pragma once

#include "Support/LeftoverVolumes.hpp"

#include <filesystem>
#include <memory>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

namespace orvane::testing {

// A folder bound onto itself read-only, as a user binds a folder to keep it from changing:
// the same volume as its neighbours, so a rename out of it answers EXDEV. Unbound when
// destroyed. Its name starts as a test volume's folder does ("kestrin-volume-<pid>-"), so
// that what a killed test left bound is unbound by the next test that makes a volume. Needs
// root; `make` says why when it cannot.
class ReadOnlyBind {
public:
    // Makes the folder `name` (given without the prefix) in `parent` and binds it.
    static std::unique_ptr<ReadOnlyBind> make(const std::string& parent, const std::string& name,
                                              std::string& whyNot) {
        if (::geteuid() != 0) {
            whyNot = "binding a folder read-only needs root";
            return nullptr;
        }
        LeftoverVolumes::sweep();
        std::unique_ptr<ReadOnlyBind> bind(
            new ReadOnlyBind(parent + "/" + LeftoverVolumes::folderPrefix(::getpid()) + name));
        std::filesystem::create_directories(bind->path_);
        return bind;
    }

    ReadOnlyBind(const ReadOnlyBind&) = delete;
    ReadOnlyBind& operator=(const ReadOnlyBind&) = delete;
    ~ReadOnlyBind() { unbind(); }

    const std::string& path() const { return path_; }

    // Binds it read-only; false with the reason when the system refuses.
    bool bind(std::string& whyNot) {
        if (::mount(path_.c_str(), path_.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            whyNot = "cannot bind a folder here";
            return false;
        }
        bound_ = true;
        if (::mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) !=
            0) {
            whyNot = "cannot make a bound folder read-only here";
            return false;
        }
        return true;
    }

    void unbind() {
        if (bound_ && ::umount2(path_.c_str(), 0) != 0) {
            ::umount2(path_.c_str(), MNT_DETACH);
        }
        bound_ = false;
    }

private:
    explicit ReadOnlyBind(std::string path) : path_(std::move(path)) {}

    std::string path_;
    bool bound_ = false;
};

} // namespace orvane::testing
