#pragma once

#include "Platform/ErrorMessage.hpp"

#include <cerrno>
#include <string>

namespace orvane::ZrkArchive {

// Whether a call failed because the volume no longer answers: its FUSE daemon ended
// (ENOTCONN, or ECONNABORTED for a call it had been sent), or the device went away beneath a
// mounted file system (EIO, ENODEV, ENXIO), as when a stick is pulled out.
inline bool volumeStoppedAnswering(int error) {
    return error == ENOTCONN || error == ECONNABORTED || error == EIO || error == ENODEV ||
           error == ENXIO;
}

// Why a call failed, as a clause: the volume's silence named as such, else the system's text.
inline std::string failureClause(int error) {
    if (volumeStoppedAnswering(error)) {
        return "the volume stopped answering (" + platform::errorMessage(error) +
               "), as a stick that is pulled out does";
    }
    return platform::errorMessage(error);
}

} // namespace orvane::ZrkArchive
