#pragma once

#include "OrvaneStorage/Inventory/InstallationSignatureReader.hpp"

#include <mutex>
#include <string>
#include <vector>

namespace orvane {

// The signatures of start-up items' programs (InstallationSignatureReader), read again only
// when what they rest on has changed: dpkg's status file, APT's lists folder or one of the
// programs. The start-up items are listed again every half minute, while the package
// records change at an installation or an update of the lists. Any thread may ask.
class ProgramSignatureCache {
public:
    ProgramSignatureCache(std::string systemRoot, std::string home);

    std::vector<SignatureInfo> signatures(const std::vector<std::string>& programs);

private:
    // What a file was when last read: its identity, size and time of change.
    struct FileStamp {
        bool exists = false;
        unsigned long device = 0;
        unsigned long inode = 0;
        long long size = 0;
        long long changedSeconds = 0;
        long long changedNanoseconds = 0;

        friend bool operator==(const FileStamp&, const FileStamp&) = default;
    };
    std::vector<FileStamp> stampsOf(const std::vector<std::string>& programs) const;

    std::string systemRoot_;
    InstallationSignatureReader reader_;
    std::mutex lock_;
    std::vector<std::string> programs_;
    std::vector<FileStamp> stamps_;
    std::vector<SignatureInfo> answers_;
};

} // namespace orvane
