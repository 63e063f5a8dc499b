#pragma once

#include "KestrinSession.hpp"
#include "Support/TestVolume.hpp"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace orvane::testing {

// A stick in the home folder of a session, of the file system the test's parameter names,
// mounted at "Stick" (exFAT or FAT through FUSE, as a desktop without the kernel's drivers
// mounts one). The test skips where it cannot be made.
class StickInHome : public ::testing::TestWithParam<TestVolume::Kind> {
protected:
    void SetUp() override {
        std::filesystem::create_directories(stick);
        std::string why;
        volume = TestVolume::make(GetParam(),
                                  TestVolume::Options{.mountOptions = {}, .mountAt = stick}, why);
        if (!volume) {
            GTEST_SKIP() << why;
        }
    }

    // The names in the stick's top folder, sorted.
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(stick)) {
            found.push_back(entry.path().filename().string());
        }
        std::sort(found.begin(), found.end());
        return found;
    }

    KestrinSession session;
    std::string stick = session.home() + "/Stick";
    std::unique_ptr<TestVolume> volume;
};

} // namespace orvane::testing
