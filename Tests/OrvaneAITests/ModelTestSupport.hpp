/*
 * Supplies a model file with predictable bytes, a description whose size and digest match it, and
 * a manager environment with fixed limits. Building the fixture writes the source file first and
 * then derives the description from it; tests pass the environment to the code they exercise and
 * look for results under the models folder.
 */
#pragma once

#include "OrvaneAI/Models/ModelManager.hpp"
#include "Support/TemporaryFolder.hpp"

#include <fstream>
#include <sstream>
#include <string>

namespace orvane::testing {

inline void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
    // The parent folder is created first because opening an output file does not create missing
    // folders.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string readBytes(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

// Model bytes of a given size, their digest and a description pinning them.
struct ModelFixture {
    explicit ModelFixture(std::size_t size = 10000,
                          std::string url = "https://models.example.com/m.gguf") {
        for (std::size_t index = 0; index < size; ++index) {
            // Steps through the alphabet by 7: a, h, o, v, c and so on, repeating after 26 bytes.
            // Equal sizes therefore give equal content and digests.
            content += static_cast<char>('a' + (index * 7) % 26);
        }
        writeBytes(folder.path() / "source.bin", content);
        pinned = PinnedModel{"Tiny",
                             "1.0",
                             std::move(url),
                             ModelManager::sha256(folder.path() / "source.bin"),
                             static_cast<std::int64_t>(size),
                             "MIT",
                             "base",
                             1,
                             0};
    }

    ModelManager::Environment environment(std::int64_t freeBytes = INT64_MAX / 2) const {
        ModelManager::Environment env;
        env.physicalMemory = 8'000'000'000;
        env.supportedProtocolVersion = 1;
        // Captured by value, since the callback is used after this function has returned.
        env.availableDiskSpace = [freeBytes](const std::filesystem::path&) { return freeBytes; };
        env.allowInsecureLocalhost = true;
        return env;
    }

    std::filesystem::path models() const { return folder.path() / "Models"; }
    std::filesystem::path installedFile() const { return models() / pinned.fileName(); }

    TemporaryFolder folder;
    std::string content;
    PinnedModel pinned;
};

} // namespace orvane::testing
