/*
 * Asks the file system for its label through a descriptor on the mount point, and gives nothing if
 * the open or the request fails.
 */
#include "Platform/VolumeLabel.hpp"

#include "Platform/FileDescriptor.hpp"

#include <array>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>

namespace orvane::platform {

std::optional<std::string> volumeLabel(const std::string& mountPoint) {
    const FileDescriptor folder(
        ::open(mountPoint.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
    if (!folder) {
        return std::nullopt;
    }
    // One byte more than the longest label, so the text is always terminated.
    std::array<char, FSLABEL_MAX + 1> label{};
    if (::ioctl(folder.get(), FS_IOC_GETFSLABEL, label.data()) != 0) {
        return std::nullopt;
    }
    // The length is bounded by FSLABEL_MAX, so a label that fills its space is still read whole.
    const std::string text(label.data(), ::strnlen(label.data(), FSLABEL_MAX));
    if (text.empty()) {
        return std::nullopt;
    }
    return text;
}

} // namespace orvane::platform
