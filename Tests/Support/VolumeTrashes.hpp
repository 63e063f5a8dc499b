#pragma once

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// The trash folders a file manager makes at a volume's top folder when a user discards
// something there, made by hand on a test volume.
namespace orvane::testing::VolumeTrashes {

// The bytes of the file each trash made here holds.
inline constexpr std::size_t discardedBytes = 200'000;

// A trash folder at `folder` holding one discarded file, "holiday.mov", and the record of
// where it came from, all owned by `uid`.
inline void make(const std::string& folder, uid_t uid) {
    std::filesystem::create_directories(folder + "/files");
    std::filesystem::create_directories(folder + "/info");
    std::ofstream(folder + "/files/holiday.mov") << std::string(discardedBytes, 'm');
    std::ofstream(folder + "/info/holiday.mov.trashinfo")
        << "[Trash Info]\nPath=/holiday.mov\nDeletionDate=2026-11-02T10:00:00\n";
    for (const char* path :
         {"", "/files", "/info", "/files/holiday.mov", "/info/holiday.mov.trashinfo"}) {
        EXPECT_EQ(::lchown((folder + path).c_str(), uid, uid), 0) << folder + path;
    }
}

// The volume's shared ".Trash" folder in `top`, with `mode` (01777 as a file manager wants
// it, with the sticky bit).
inline void makeShared(const std::string& top, mode_t mode) {
    std::filesystem::create_directory(top + "/.Trash");
    EXPECT_EQ(::chmod((top + "/.Trash").c_str(), mode), 0);
}

inline std::string ownName(uid_t uid) {
    return ".Trash-" + std::to_string(uid);
}

} // namespace orvane::testing::VolumeTrashes
