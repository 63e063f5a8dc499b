#include "OrvaneStorage/FileAccess/FileIdentity.hpp"

namespace orvane {

JSONValue toJSON(const FileIdentity& identity) {
    JSONValue::Object members;
    members.emplace("dev", identity.dev);
    members.emplace("inode", identity.inode);
    members.emplace("isDirectory", identity.isDirectory);
    return JSONValue(std::move(members));
}

FileIdentity fromJSON(const JSONValue& value, std::type_identity<FileIdentity>) {
    return FileIdentity{value.requiredMember<std::int64_t>("dev"),
                        value.requiredMember<std::uint64_t>("inode"),
                        value.requiredMember<bool>("isDirectory")};
}

} // namespace orvane
