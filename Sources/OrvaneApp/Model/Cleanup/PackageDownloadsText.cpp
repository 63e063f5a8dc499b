/*
 * Words the caption and the outcome of clearing downloaded package files. The outcome is derived
 * from two measurements, before and after the run, and not from what the command reports; a
 * failure reason only adds to it or explains why nothing went.
 */
#include "OrvaneApp/Model/Cleanup/PackageDownloadsText.hpp"

#include "OrvaneCore/Text/Format.hpp"

#include <algorithm>

namespace orvane::PackageDownloadsText {

namespace {

std::string files(std::int64_t count) {
    return std::to_string(count) + (count == 1 ? " package file" : " package files");
}

// The reason as a clause: without its closing full stop.
std::string clause(std::string reason) {
    // Strips mixed endings too, so "Timed out. " becomes "Timed out" and the sentence built around
    // it can add its own full stop.
    while (!reason.empty() && (reason.back() == '.' || reason.back() == ' ')) {
        reason.pop_back();
    }
    return reason;
}

// "2 package files (12.3 kB) are still there"
std::string stillThere(const PackageDownloads::Files& left) {
    return files(left.count) + " (" + Format::bytes(left.bytes) + ") " +
           (left.count == 1 ? "is" : "are") + " still there";
}

} // namespace

std::string caption(const PackageDownloads::Files& measured) {
    return files(measured.count);
}

std::string result(const PackageDownloads::Files& before, const PackageDownloads::Files& after,
                   const std::optional<std::string>& failure) {
    // New downloads during the run can leave more files than before. With 3 before and 5 after,
    // the difference of -2 becomes 0 and the text says that none were removed.
    const std::int64_t removed = std::max<std::int64_t>(before.count - after.count, 0);
    const std::int64_t freed = std::max<std::int64_t>(before.bytes - after.bytes, 0);
    const std::string stopped = failure ? " apt-get clean stopped: " + clause(*failure) + "." : "";
    // The failure is tested first, so that its reason is told even when no files were there to
    // begin with.
    if (removed == 0) {
        if (failure) {
            return "Downloaded package files were not removed: " + clause(*failure) +
                   ". Nothing was changed.";
        }
        if (after.count == 0) {
            return "There were no downloaded package files to remove. Nothing was changed.";
        }
        return "apt-get clean removed no downloaded package files; " + stillThere(after) +
               ". Nothing was changed.";
    }
    // A run can fail after removing part of the files, so the number removed, the rest and the
    // reason can all appear. With 182 files before, 180 after and a failure, it names 2 removed,
    // 180 still there and then why the command stopped.
    std::string sentence = "apt-get clean removed " + files(removed) + " (" +
                           Format::bytes(freed) + ") it had downloaded.";
    if (after.count > 0) {
        sentence += " " + stillThere(after) + ".";
    }
    return sentence + stopped + " Installed software was not changed.";
}

} // namespace orvane::PackageDownloadsText
