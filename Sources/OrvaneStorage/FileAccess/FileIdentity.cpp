/*
 * Takes a file's identity from a stat result and carries it through JSON and back. Writer and
 * reader share the same three member names, so a name changed in one must change in the other or
 * the round trip breaks.
 */
#include "OrvaneStorage/FileAccess/FileIdentity.hpp"

namespace orvane {

FileIdentity FileIdentity::of(const struct stat& status) {
    return FileIdentity{platform::FileKey::of(status), S_ISDIR(status.st_mode)};
}

JSONValue toJSON(const FileIdentity& identity) {
    JSONValue::Object members;
    members.emplace("dev", identity.key.dev);
    members.emplace("inode", identity.key.inode);
    members.emplace("isDirectory", identity.isDirectory);
    return JSONValue(std::move(members));
}

FileIdentity fromJSON(const JSONValue& value, std::type_identity<FileIdentity>) {
    return FileIdentity{{value.requiredMember<std::int64_t>("dev"),
                         value.requiredMember<std::uint64_t>("inode")},
                        value.requiredMember<bool>("isDirectory")};
}

} // namespace orvane
