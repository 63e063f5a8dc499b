/*
 * Builds the English sentences that report how a compression job ended, how far a stopped one got
 * and what an undo achieved. The functions work only from the counts they are given and share two
 * small helpers for byte amounts and file counts. The final message is chosen by priority:
 * compressed files first, then failures, then skipped files.
 */
#include "OrvaneApp/Model/Jobs/CompressionJobText.hpp"

#include "OrvaneCore/Text/Format.hpp"

#include <algorithm>

namespace orvane::CompressionJobText {

namespace {

// A negative balance is shown as zero bytes, so no sentence claims a negative amount was freed.
std::string freed(std::int64_t saved) {
    return Format::bytes(std::max<std::int64_t>(saved, 0));
}

std::string files(std::int64_t count) {
    return std::to_string(count) + (count == 1 ? " file" : " files");
}

} // namespace

std::string finalMessage(const Totals& totals) {
    if (totals.compressed >= 1) {
        std::string message = "Compressed " + files(totals.compressed) + " in place and freed " +
                              freed(totals.saved) +
                              ". They stay where they were and open as before.";
        if (totals.skipped >= 1) {
            message += " " + std::to_string(totals.skipped) +
                       " were left as they are (open, written to all the time, already packed or "
                       "not shrinking).";
        }
        return message;
    }
    if (totals.failed >= 1) {
        return "Nothing was compressed: " + files(static_cast<std::int64_t>(totals.failed)) +
               " could not be (details below).";
    }
    // True only when every skipped file was a declined one: 3 skipped and 3 declined gives "these
    // 3 files", while 3 and 2 falls through to the general sentence. The first test keeps 0 == 0
    // from matching.
    if (totals.skipped >= 1 && totals.declined == static_cast<std::size_t>(totals.skipped)) {
        return "Nothing was compressed: btrfs cannot shrink " +
               (totals.skipped == 1 ? std::string("this file enough, so it stays as it is and is")
                                    : "these " + std::to_string(totals.skipped) +
                                          " files enough, so they stay as they are and are") +
               " not offered again.";
    }
    return "Nothing was compressed: " + std::to_string(totals.skipped) + " file" +
           (totals.skipped == 1 ? " was" : "s were") +
           " open, written to all the time (databases, logs), already packed or did not shrink.";
}

std::string stoppedMessage(const Totals& totals) {
    return "Stopped. Compressed " + files(totals.compressed) + " and freed " + freed(totals.saved) +
           " so far; the rest are as they were. Compressing the same folder again goes on where "
           "it stopped (files already compressed are passed over).";
}

std::string undoMessage(std::size_t undone, std::size_t failures) {
    std::string message = "Uncompressed " + files(static_cast<std::int64_t>(undone)) + ".";
    // The second sentence appears only after a failure, so 4 undone and 0 failures gives just
    // "Uncompressed 4 files."
    if (failures >= 1) {
        message += " " + std::to_string(failures) + " could not be.";
    }
    return message;
}

} // namespace orvane::CompressionJobText
