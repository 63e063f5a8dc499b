/*
 * Pins the wording and the name rules behind the evidence shown for a file or folder: age phrases,
 * the wording revision, name shapes, application matches, model titles and names that may hold
 * secrets. The tests pass literal input straight to the functions and compare whole results, so a
 * changed word or a shifted boundary fails here. Nothing is read from disk, but the revision test
 * depends on the current revision, which other tests can set.
 */
#include "OrvaneStorage/Evidence/AgePhrase.hpp"
#include "OrvaneStorage/Evidence/EvidenceRevision.hpp"
#include "OrvaneStorage/Evidence/ModelStore.hpp"
#include "OrvaneStorage/Evidence/NameShapes.hpp"
#include "OrvaneStorage/Evidence/ResemblingApp.hpp"
#include "OrvaneStorage/Evidence/SecretFileName.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

// Both sides of each boundary are listed: 1 and 2, 7 and 8, 30 and 31, 180 and 181, 365 and 366
// days. A negative age such as -5 reads like today.
TEST(EvidenceWording, AgePhrasesAtTheirDayBoundaries) {
    const std::pair<int, const char*> cases[] = {
        {-5, "modified today or yesterday"},
        {0, "modified today or yesterday"},
        {1, "modified today or yesterday"},
        {2, "modified this week"},
        {7, "modified this week"},
        {8, "modified weeks ago"},
        {12, "modified weeks ago"},
        {30, "modified weeks ago"},
        {31, "modified months ago"},
        {180, "modified months ago"},
        {181, "modified more than half a year ago"},
        {365, "modified more than half a year ago"},
        {366, "modified over a year ago"},
    };
    for (const auto& [days, phrase] : cases) {
        EXPECT_EQ(agePhrase(days, "modified"), phrase) << days;
    }
}

TEST(EvidenceWording, RevisionFollowsTheModelVersionInNumericOrder) {
    // Parts compare as numbers, not as text: 2.0.10 comes after 2.0.1 and 10.0 after 2.0. A
    // leading zero changes nothing, and revision 2 starts just past 2.0.1.
    const std::pair<const char*, int> cases[] = {
        {"2.0.1", 1},  {"1.9", 1}, {"2.0", 1},  {"2.0.2", 2},
        {"2.0.10", 2}, {"2.1", 2}, {"10.0", 2}, {"02.0.2", 2},
    };
    for (const auto& [version, revision] : cases) {
        EXPECT_EQ(EvidenceRevision::forModelVersion(version), revision) << version;
    }
    // Holds while no earlier test leaves another revision set.
    EXPECT_EQ(EvidenceRevision::current(), 2);
}

TEST(EvidenceWording, NameShapes) {
    for (const char* name : {"com.acme.editor", "org.x-y.z_w", "A1.b.c.d"}) {
        EXPECT_TRUE(NameShapes::isBundleIDShaped(name)) << name;
    }
    // Refused are two parts only, a first part that starts with a digit, an empty part in the
    // middle or at the end, and a name without dots.
    for (const char* name :
         {"acme.editor", "1com.acme.x", "com..acme", "com.acme.", "node_modules"}) {
        EXPECT_FALSE(NameShapes::isBundleIDShaped(name)) << name;
    }
    EXPECT_EQ(NameShapes::fileKind("gguf"), "model weights");
    EXPECT_EQ(NameShapes::fileKind("sqlite"), "database");
    EXPECT_EQ(NameShapes::fileKind("txt"), std::nullopt);
    EXPECT_EQ(NameShapes::lowerCaseExtension("Image.DMG"), "dmg");
    // A dot that opens the name starts no extension, so ".bashrc" has none.
    EXPECT_EQ(NameShapes::lowerCaseExtension(".bashrc"), std::nullopt);
    EXPECT_EQ(NameShapes::lowerCaseExtension("plain"), std::nullopt);
    EXPECT_EQ(NameShapes::alnum("Visual Studio Code!"), "visualstudiocode");
    // Lower-casing reaches beyond ASCII, and the accented letter is kept while the hyphen goes.
    EXPECT_EQ(NameShapes::alnum("Émile-2"), "émile2");
}

// The default bundle ID resembles none of the names looked up below, so those matches come from
// the application's name.
InstalledApp app(std::string name, std::string bundleID = "org.example.unrelated") {
    InstalledApp installed;
    installed.name = std::move(name);
    installed.bundleID = std::move(bundleID);
    return installed;
}

TEST(EvidenceWording, ResemblingApplications) {
    const std::vector<InstalledApp> apps = {app("AcmeDraw"), app("Acme-Draw"), app("Notes"),
                                            app("Pixel Forge", "com.studio.pixelforge")};
    EXPECT_EQ(resemblingApp("ab", apps), std::nullopt);
    // "AcmeDraw" and "Acme-Draw" are the same once reduced to letters and digits; the one listed
    // first is returned.
    EXPECT_EQ(resemblingApp("Acme Draw", apps), "AcmeDraw");
    EXPECT_EQ(resemblingApp("acmedrawdata", apps), "AcmeDraw");
    EXPECT_EQ(resemblingApp("notes", apps), "Notes");
    // A bundle ID that ends in the name is not enough by itself.
    EXPECT_EQ(resemblingApp("notes", {app("Jotter", "com.example.notes")}), std::nullopt);
    EXPECT_EQ(resemblingApp("pixelforge", {app("Forge", "com.studio.pixelforge.helper")}), "Forge");
    EXPECT_EQ(resemblingApp("anything", {}), std::nullopt);
    // A later exact match wins over an earlier weak one.
    EXPECT_EQ(resemblingApp("paintbox", {app("PaintBoxPro"), app("Paint Box")}), "Paint Box");
}

TEST(EvidenceWording, ModelTitles) {
    EXPECT_EQ(ModelStore::title("models--acme--tiny-llm", "Hugging Face"),
              "Hugging Face model acme/tiny-llm");
    EXPECT_EQ(ModelStore::title("datasets--acme--corpus", "Hugging Face"),
              "Hugging Face dataset acme/corpus");
    // After the kind's prefix, each "--" becomes a slash, so a name may have more than two parts.
    EXPECT_EQ(ModelStore::title("spaces--a--b--c", "Hugging Face"), "Hugging Face space a/b/c");
    EXPECT_EQ(ModelStore::title("tiny-llm-q4", "LM Studio"), "LM Studio model tiny-llm-q4");
    // The prefix has to open the name; here "models--" stands further in, so the name stays whole.
    EXPECT_EQ(ModelStore::title("my-models--x", "LM Studio"), "LM Studio model my-models--x");
}

TEST(EvidenceWording, FilesThatMayHoldSecrets) {
    for (const char* name : {".env", ".env.local", "id_ed25519", "server.PEM", "tls.key", ".netrc",
                             "credentials.json"}) {
        EXPECT_TRUE(mayHoldSecret(name, DataCategory::unknown)) << name;
    }
    // The same harmless name is flagged once its category is credentials: name and category each
    // suffice.
    EXPECT_FALSE(mayHoldSecret("notes.txt", DataCategory::userDocument));
    EXPECT_TRUE(mayHoldSecret("notes.txt", DataCategory::credentials));
}

} // namespace
} // namespace orvane
