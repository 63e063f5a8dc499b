#include "KestrinSession.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace orvane::testing {
namespace {

namespace fs = std::filesystem;

std::int64_t allocatedBytes(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return static_cast<std::int64_t>(status.st_blocks) * 512;
}

// What the tool lists for a removed folder holding a second name of a 4 MiB file, and what
// emptying the quarantine then expects to free; the file's primary name lies inside the
// folder or beside it in the home folder.
struct Listed {
    double bytes = 0;
    double expected = 0;
    std::int64_t videoBytes = 0;
};

Listed removeAndEmpty(bool otherNameInside) {
    const KestrinSession session;
    const std::string folder = session.home() + "/Backups/monday";
    const std::string video = (otherNameInside ? folder : session.home()) + "/video.bin";
    session.writeFile(video, std::string(4 * 1024 * 1024, 'v'));
    session.writeFile(folder + "/notes.txt", std::string(10000, 'n'));
    fs::create_directories(folder + "/deeper");
    fs::create_hard_link(video, folder + "/deeper/video-link.bin");
    Listed listed;
    listed.videoBytes = allocatedBytes(video);

    const auto removed = session.run({"remove", folder, "--confirm"});
    EXPECT_EQ(removed.status, 0) << removed.out << removed.err;
    const auto list = session.run({"quarantine", "list"});
    EXPECT_EQ(list.status, 0) << list.out << list.err;
    const auto items = *list.json()["items"]->arrayValue();
    EXPECT_EQ(items.size(), 1u) << list.out;
    if (items.size() != 1) {
        return listed;
    }
    listed.bytes = *items.front()["bytes"]->numberValue();
    EXPECT_EQ(*list.json()["bytes"]->numberValue(), listed.bytes);

    const auto emptied = session.run({"quarantine", "empty", "--confirm"});
    EXPECT_EQ(emptied.status, 0) << emptied.out << emptied.err;
    const JSONValue document = emptied.json();
    const JSONValue* result = document["result"];
    const JSONValue* recovered = result != nullptr ? (*result)["recovered"] : nullptr;
    const JSONValue* expected = recovered != nullptr ? (*recovered)["expected"] : nullptr;
    EXPECT_NE(expected, nullptr) << emptied.out;
    if (expected != nullptr) {
        listed.expected = expected->numberValue().value_or(-1);
    }
    EXPECT_EQ(fs::exists(video), !otherNameInside);
    return listed;
}

// A file whose other name stays outside the removed folder frees nothing when the quarantine
// is emptied, so the folder is listed, and emptying expects, without it.
TEST(QuarantineSharedFileTest, AFolderIsListedAtWhatRemovingItFrees) {
    const Listed inside = removeAndEmpty(true);
    const Listed outside = removeAndEmpty(false);
    EXPECT_GT(inside.bytes, static_cast<double>(inside.videoBytes));
    EXPECT_EQ(inside.expected, inside.bytes);
    EXPECT_EQ(outside.bytes, inside.bytes - static_cast<double>(outside.videoBytes));
    EXPECT_EQ(outside.expected, outside.bytes);
}

} // namespace
} // namespace orvane::testing
