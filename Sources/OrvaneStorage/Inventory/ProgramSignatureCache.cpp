/*
 * Keeps the answer to the last question and repeats it while the same programs are asked for in
 * the same order and the stamps of the files behind it are equal. Every call therefore costs a
 * stat for each file, but the reader runs only after a difference. One answer is held, so a new
 * list of programs replaces the old.
 */
#include "OrvaneStorage/Inventory/ProgramSignatureCache.hpp"

#include "OrvaneStorage/Inventory/PackageOrigins.hpp"

#include <sys/stat.h>

namespace orvane {

ProgramSignatureCache::ProgramSignatureCache(std::string systemRoot, std::string home)
    : systemRoot_(systemRoot), reader_(std::move(systemRoot), std::move(home)) {}

std::vector<ProgramSignatureCache::FileStamp>
ProgramSignatureCache::stampsOf(const std::vector<std::string>& programs) const {
    std::vector<std::string> files{systemRoot_ + std::string(PackageOrigins::statusFile),
                                   systemRoot_ + std::string(PackageOrigins::listFolder)};
    files.insert(files.end(), programs.begin(), programs.end());
    std::vector<FileStamp> stamps;
    for (const std::string& file : files) {
        struct stat status {};
        FileStamp stamp;
        // A file that cannot be examined keeps the default stamp, so its appearing or vanishing
        // also counts as a change.
        if (::stat(file.c_str(), &status) == 0) {
            stamp = FileStamp{true,
                              static_cast<unsigned long>(status.st_dev),
                              static_cast<unsigned long>(status.st_ino),
                              static_cast<long long>(status.st_size),
                              static_cast<long long>(status.st_ctim.tv_sec),
                              static_cast<long long>(status.st_ctim.tv_nsec)};
        }
        stamps.push_back(stamp);
    }
    return stamps;
}

std::vector<SignatureInfo>
ProgramSignatureCache::signatures(const std::vector<std::string>& programs) {
    const std::lock_guard guard(lock_);
    // The stamps are taken before the reading: if a file changes meanwhile, the older stamp is
    // stored and the next call reads again.
    auto stamps = stampsOf(programs);
    if (programs != programs_ || stamps != stamps_) {
        answers_ = reader_.programSignatures(programs);
        programs_ = programs;
        stamps_ = std::move(stamps);
    }
    return answers_;
}

} // namespace orvane
