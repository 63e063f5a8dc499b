/*
 * Turns the result of an archive sweep into progress lines: first a count of removed files, then
 * one line for each sentence the result supplies.
 */
#include "OrvaneCLI/AbandonedWorkText.hpp"

#include "OrvaneCLI/Output.hpp"
#include "OrvaneCore/Text/Format.hpp"

namespace orvane::cli {

void printAbandonedWork(const ZrkArchive::AbandonedWork& work) {
    // Nothing is said about zero files; the check also keeps a negative count from the unsigned
    // cast.
    if (work.removed > 0) {
        printProgress("Removed " +
                      Format::counted(static_cast<std::uint64_t>(work.removed),
                                      "unfinished archive file", "unfinished archive files") +
                      " that a stopped run left behind.");
    }
    for (const auto& sentence : work.sentences()) {
        printProgress("kestrin: " + sentence);
    }
}

} // namespace orvane::cli
