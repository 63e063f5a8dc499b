#pragma once

#include <cstdint>
#include <string>

// The sentences of the compression job and of its undo. Pure functions.
namespace orvane::CompressionJobText {

inline constexpr const char* nothingToCompress = "Nothing to compress.";
inline constexpr const char* hasToWait =
    "Compressing has to wait: the previous compression is still running.";
inline constexpr const char* auditUnwritable =
    "Compressing did not start: the action log cannot be written, so nothing was changed.";
inline constexpr const char* undoAuditUnwritable =
    "Nothing was uncompressed: the action log cannot be written.";

// The counts of a finished job: compressed, skipped, failed and declined files, bytes freed.
struct Totals {
    int compressed = 0;
    int skipped = 0;
    std::size_t failed = 0;
    std::size_t declined = 0;
    std::int64_t saved = 0;
};

std::string finalMessage(const Totals& totals);
std::string stoppedMessage(const Totals& totals);
std::string undoMessage(std::size_t undone, std::size_t failures);

} // namespace orvane::CompressionJobText
