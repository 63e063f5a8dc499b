#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneCore/Time/DateForm.hpp"

#include <cstdint>
#include <string>
#include <type_traits>

namespace orvane {

// One file of a cleanup item that stands for several files (a duplicate group, an age
// group of attachments).
struct FileMember {
    std::string path;
    std::int64_t size = 0;
    Date modified;
    std::int64_t dev = 0;
    std::uint64_t inode = 0;

    friend bool operator==(const FileMember&, const FileMember&) = default;
};

// JSON: exactly "path", "size", "modified", "dev" and "inode", all required; `modified` in the
// date form of the carrying document (reading accepts either form).
JSONValue toJSON(const FileMember& member, DateForm dates = DateForm::secondsSince1970);
FileMember fromJSON(const JSONValue& value, std::type_identity<FileMember>);

} // namespace orvane
