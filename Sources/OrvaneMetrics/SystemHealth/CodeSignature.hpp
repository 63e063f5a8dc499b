#pragma once

#include <optional>
#include <string>

namespace orvane {

// The signing team and status of an executable or application bundle. Programs here carry
// no code signature (ELF files have none, and no service vouches for them), so anything
// that can be examined is "unsigned" and anything that cannot is "unreadable"; no team is
// ever found. Never throws.
class CodeSignature {
public:
    struct Result {
        std::optional<std::string> teamID;
        std::string status;

        friend bool operator==(const Result&, const Result&) = default;
    };

    CodeSignature() = delete;

    static Result inspect(const std::string& path);
};

} // namespace orvane
