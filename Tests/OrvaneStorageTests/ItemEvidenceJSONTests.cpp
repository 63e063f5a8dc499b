#include "OrvaneCore/Error.hpp"
#include "OrvaneStorage/Evidence/ItemEvidence.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

ItemEvidence ownerless() {
    return ItemEvidence{
        .path = "~/Downloads/tool.dmg",
        .kind = "file",
        .sizeBytes = 1'048'576,
        .fileCount = 1,
        .modifiedDays = 40,
        .hints = {"in ~/Downloads", "disk image"},
        .children = {},
    };
}

TEST(ItemEvidenceJSON, PromptObjectHasEveryKeyWithNullForWhatIsAbsent) {
    EXPECT_EQ(ownerless().json().serialized(),
              R"({"children":[],"content":null,"file_count":1,"in_use":false,"kind":"file",)"
              R"("modified_days":40,"owner_app":null,"owner_installed":null,"owner_name":null,)"
              R"("path":"~/Downloads/tool.dmg","rule":null,"sample":null,)"
              R"("signals":["in ~/Downloads","disk image"],"size_bytes":1048576})");
}

TEST(ItemEvidenceJSON, StoredFormLeavesAbsentKeysOutAndReadsBack) {
    const JSONValue stored = toJSON(ownerless());
    for (const char* key :
         {"owner_app", "owner_name", "owner_installed", "rule", "content", "sample"}) {
        EXPECT_EQ(stored[key], nullptr) << key;
    }
    EXPECT_EQ(stored.decode<ItemEvidence>(), ownerless());

    ItemEvidence full = ownerless();
    full.ownerApp = "com.acme.tool";
    full.ownerName = "Acme Tool";
    full.ownerInstalled = false;
    full.inUse = true;
    full.rule = "mac.installers";
    full.content = "disk image";
    full.sample = "text";
    full.children = {"a", "b"};
    EXPECT_EQ(toJSON(full).decode<ItemEvidence>(), full);
    EXPECT_EQ(toJSON(full), full.json());
}

TEST(ItemEvidenceJSON, ReadingNeedsEveryRequiredMemberOfItsType) {
    const JSONValue stored = toJSON(ownerless());
    const auto without = [&](const std::string& key) {
        JSONValue::Object members = *stored.objectValue();
        members.erase(key);
        return JSONValue(members);
    };
    for (const char* key : {"path", "kind", "signals", "children", "size_bytes", "file_count",
                            "modified_days", "in_use"}) {
        EXPECT_THROW(without(key).decode<ItemEvidence>(), JSONDecodingError) << key;
    }
    JSONValue::Object wrongType = *stored.objectValue();
    wrongType["in_use"] = "yes";
    EXPECT_THROW(JSONValue(wrongType).decode<ItemEvidence>(), JSONDecodingError);

    JSONValue::Object nulls = *stored.objectValue();
    nulls["sample"] = nullptr;
    nulls["owner_installed"] = nullptr;
    const auto read = JSONValue(nulls).decode<ItemEvidence>();
    EXPECT_FALSE(read.sample);
    EXPECT_FALSE(read.ownerInstalled);
}

TEST(ItemEvidenceJSON, WhatLeavesTheMachineIsRedacted) {
    ItemEvidence evidence = ownerless();
    evidence.path = "/home/alice/project/.env";
    evidence.sample = "-----BEGIN OPENSSH PRIVATE KEY----- b3BlbnNzaC1rZXktdjEAAAAABG5vbmU "
                      "-----END OPENSSH PRIVATE KEY-----";
    evidence.content = "token=ghp_0123456789abcdefghijABCDEFGHIJ012345";
    const Redactor redactor("/home/alice", "alice", "salt",
                            Redactor::Machine{.computerName = std::nullopt, .accountHome = {}});
    const std::string sent = evidence.redactedJSON(redactor).serialized();
    EXPECT_EQ(sent.find("b3BlbnNzaC1rZXktdjEAAAAABG5vbmU"), std::string::npos) << sent;
    EXPECT_EQ(sent.find("ghp_0123456789abcdefghij"), std::string::npos) << sent;
    EXPECT_EQ(sent.find("alice"), std::string::npos) << sent;
    EXPECT_NE(sent.find("~/project/.env"), std::string::npos) << sent;
}

} // namespace
} // namespace orvane
