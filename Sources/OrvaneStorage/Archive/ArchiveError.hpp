#pragma once

#include "OrvaneCore/Error.hpp"
#include "OrvaneStorage/Safety/OpenFilesHolder.hpp"

#include <string>
#include <vector>

namespace orvane::ZrkArchive {

// The one error of the archive operations. what() is the description the application shows
// and the command-line tool prints: the message of the first three cases, "Stopped." for
// `stopped`.
class ArchiveError : public Error {
public:
    enum class Case { refused, inUse, failed, stopped };

    // The request is turned down: the item, its place or the disk do not allow it.
    static ArchiveError refused(std::string message);
    // Files of the item are held open; `holders` names the processes.
    static ArchiveError inUse(std::string message, std::vector<OpenFiles::Holder> holders);
    static ArchiveError failed(std::string message);
    static ArchiveError stopped();

    Case errorCase() const { return case_; }
    // Empty for `stopped`.
    const std::string& message() const { return message_; }
    // Empty except for `inUse`.
    const std::vector<OpenFiles::Holder>& holders() const { return holders_; }

    friend bool operator==(const ArchiveError& a, const ArchiveError& b) {
        return a.case_ == b.case_ && a.message_ == b.message_ && a.holders_ == b.holders_;
    }

protected:
    ArchiveError(Case errorCase, std::string message, std::vector<OpenFiles::Holder> holders);

private:
    Case case_;
    std::string message_;
    std::vector<OpenFiles::Holder> holders_;
};

// The archive stream itself is damaged or not what it claims: a `failed` error whose
// description is "The archive cannot be read.", with the reason kept for logs and tests.
class ArchiveFormatError : public ArchiveError {
public:
    explicit ArchiveFormatError(std::string reason);

    const std::string& reason() const { return reason_; }

private:
    std::string reason_;
};

} // namespace orvane::ZrkArchive
