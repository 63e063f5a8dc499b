/*
 * Checks that an atomic write leaves exactly the given contents and mode, replaces a link instead
 * of following it, and changes nothing when it fails. Each case builds its starting state in fresh
 * temporary folders, makes one write and then inspects the disk directly. Listing the folder
 * afterwards is what reveals a leftover temporary file.
 */
#include "OrvaneCore/Paths/AtomicFile.hpp"
#include "Support/TemporaryFolder.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <vector>

namespace orvane {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as empty text, so comparing with non-empty contents also
// proves that the file exists.
std::string contentsOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void put(const fs::path& file, const std::string& text) {
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the next step.
    std::ofstream(file, std::ios::binary) << text;
}

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no fixed order, so the names are sorted to make two listings
    // comparable.
    std::sort(names.begin(), names.end());
    return names;
}

// Restores the process's umask when a case set its own.
class UmaskScope {
public:
    // umask sets the new mask and returns the old one, so a single call both saves and replaces
    // it.
    explicit UmaskScope(mode_t mask) : saved_(::umask(mask)) {}
    // A copy would restore the mask a second time, possibly after another scope had set its own.
    UmaskScope(const UmaskScope&) = delete;
    UmaskScope& operator=(const UmaskScope&) = delete;
    ~UmaskScope() { ::umask(saved_); }

private:
    mode_t saved_;
};

enum class Before { nothing, file, linkOutside };

// Callers rely on the exact mode whatever the umask, and on a planted link being replaced
// rather than written through.
TEST(AtomicFile, ReplacesTheTargetWithTheExactModeAndNeverFollowsALink) {
    struct Case {
        Before before;
        mode_t umask;
        mode_t mode;
    };
    // Mask 077 would cut a file created with 0644 down to 0600, and mask 0 removes nothing, so the
    // exact mode cannot come from creation alone.
    const Case cases[] = {
        {Before::nothing, 022, 0600},     {Before::nothing, 077, 0644},
        {Before::file, 0, 0600},          {Before::file, 077, 0644},
        {Before::linkOutside, 022, 0644}, {Before::linkOutside, 0, 0600},
    };
    for (const auto& test : cases) {
        testing::TemporaryFolder folder;
        testing::TemporaryFolder outside;
        fs::create_directory(folder.path() / "data");
        const fs::path target = folder.path() / "data" / "state.json";
        const fs::path victim = outside.path() / "victim";
        put(victim, "untouched");
        if (test.before == Before::file) {
            // It is longer than the new text, so overwriting in place without truncation would
            // leave a visible tail.
            put(target, "an older and longer document");
        } else if (test.before == Before::linkOutside) {
            fs::create_symlink(victim, target);
        }
        {
            // The mask belongs to the whole process, so it is held only for the write itself.
            const UmaskScope mask(test.umask);
            EXPECT_FALSE(AtomicFile::write(target, "{\"new\":1}", test.mode));
        }
        struct stat status {};
        // lstat describes the name itself; stat would follow a surviving link and report the
        // regular file behind it.
        ASSERT_EQ(::lstat(target.c_str(), &status), 0);
        EXPECT_TRUE(S_ISREG(status.st_mode));
        EXPECT_EQ(status.st_mode & 07777, test.mode);
        EXPECT_EQ(contentsOf(target), "{\"new\":1}");
        EXPECT_EQ(contentsOf(victim), "untouched");
        EXPECT_EQ(namesIn(target.parent_path()), std::vector<std::string>{"state.json"});
    }
}

TEST(AtomicFile, AFailedWriteLeavesTheTargetAsItWasAndNothingBesideIt) {
    struct Case {
        const char* name;
        std::string target; // relative to the test folder
        std::errc expected;
    };
    const Case cases[] = {
        {"the folder is missing", "missing/state.json", std::errc::no_such_file_or_directory},
        {"a folder holds the name", "data/occupied", std::errc::is_a_directory},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        testing::TemporaryFolder folder;
        fs::create_directories(folder.path() / "data" / "occupied");
        put(folder.path() / "data" / "occupied" / "kept", "kept");
        // Taken after the setup, so any difference later comes from the write.
        const auto before = namesIn(folder.path() / "data");

        const std::error_code error =
            AtomicFile::write(folder.path() / test.target, "contents", 0644);

        EXPECT_EQ(error, std::make_error_code(test.expected));
        EXPECT_EQ(namesIn(folder.path() / "data"), before);
        EXPECT_EQ(contentsOf(folder.path() / "data" / "occupied" / "kept"), "kept");
        // A missing parent folder is reported as an error, not created.
        EXPECT_FALSE(fs::exists(folder.path() / "missing"));
    }
}

} // namespace
} // namespace orvane
