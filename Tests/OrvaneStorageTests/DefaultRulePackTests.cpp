#include "OrvaneStorage/Rules/DefaultRulePack.hpp"
#include "OrvaneStorage/Rules/RuleEngine.hpp"
#include "Support/TemporaryFolder.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <thread>

namespace orvane {
namespace {

TEST(DefaultRulePack, CountsOfTheLists) {
    const RulePack& pack = DefaultRulePack::pack();
    EXPECT_EQ(pack.id, "orvane.builtin");
    EXPECT_EQ(pack.version, 1);
    EXPECT_EQ(pack.formatVersion, 1);
    EXPECT_EQ(DefaultRulePack::protected_().size(), 11U);
    EXPECT_EQ(DefaultRulePack::aiTools().size(), 31U);
    EXPECT_EQ(DefaultRulePack::developer().size(), 39U);
    EXPECT_EQ(DefaultRulePack::general().size(), 18U);
    ASSERT_EQ(pack.rules.size(), 99U);
    EXPECT_EQ(pack.rules[0].id, "protected.credentials");
    EXPECT_EQ(pack.rules[11].id, "ai.claude-code.root");
    EXPECT_EQ(pack.rules[42].id, "dev.xcode.derived-data");
    EXPECT_EQ(pack.rules[81].id, "mac.user-caches");
    EXPECT_EQ(pack.rules[98].id, "mac.fonts-etc");

    std::set<std::string> ids;
    std::set<std::string> patterns;
    std::size_t patternCount = 0;
    std::map<RiskLevel, int> risks;
    int busy = 0, owners = 0, ownerNames = 0, notes = 0, sources = 0, natives = 0, siblings = 0,
        children = 0;
    for (const StorageRule& rule : pack.rules) {
        ids.insert(rule.id);
        for (const std::string& pattern : rule.patterns) {
            patterns.insert(pattern);
            ++patternCount;
            EXPECT_TRUE(pattern.rfind("~/", 0) == 0 || pattern.rfind("**/", 0) == 0) << pattern;
        }
        ++risks[rule.risk];
        busy += !rule.busyProcesses.empty();
        owners += !rule.owners.empty();
        ownerNames += rule.ownerName.has_value();
        notes += !rule.notes.empty();
        sources += rule.source.has_value();
        natives += rule.nativeCommand.has_value();
        siblings += !rule.requiresSibling.empty();
        children += !rule.requiresChild.empty();
    }
    EXPECT_EQ(ids.size(), 99U);
    // Beside the macOS places: Maven's two files of server passwords and dconf's settings;
    // flatpak keyrings, messengers' and other mail clients' stores, virtual machines,
    // VSCodium's extensions, flatpak caches and the caches inside applications' data folders;
    // the packages and installers of this system among the downloaded installers; Telegram's
    // session as a snap and Viber's messages; Android Studio's SDK in the home folder; the
    // logs of the state folder and X, KeePassXC's keys, KDE's file index, and toolchain
    // managers' and applications' download caches; Thunderbird's profiles as mail, the whole
    // Hugging Face cache, the caches inside kept folders (rustup's, kubectl's, Terraform's, a
    // snap's, the Google Cloud CLI's logs, Chromium-family profiles' code caches) and
    // TypeScript's typings, and the programs `go install` puts in ~/go/bin; Poetry's cache
    // folder as a whole, NuGet's packages, OBS Studio's and Emacs's caches, the user's fonts
    // and menu entries, what the trash holds.
    EXPECT_EQ(patternCount, 497U);
    EXPECT_EQ(patterns.size(), 497U);
    // The mail rule protects here, where nothing else keeps a mail store.
    EXPECT_EQ(risks[RiskLevel::protected_], 9);
    EXPECT_EQ(risks[RiskLevel::high], 30);
    EXPECT_EQ(risks[RiskLevel::medium], 15);
    EXPECT_EQ(risks[RiskLevel::low], 22);
    EXPECT_EQ(risks[RiskLevel::safe], 23);
    EXPECT_EQ(busy, 35);
    EXPECT_EQ(owners, 22);
    EXPECT_EQ(ownerNames, 57);
    EXPECT_EQ(notes, 43);
    EXPECT_EQ(sources, 17);
    EXPECT_EQ(natives, 7);
    EXPECT_EQ(siblings, 6);
    EXPECT_EQ(children, 2);
}

TEST(DefaultRulePack, BuiltOnceFromAnyThread) {
    std::vector<const RulePack*> seen(4);
    {
        std::vector<std::jthread> threads;
        for (std::size_t i = 0; i < seen.size(); ++i) {
            threads.emplace_back([&seen, i] { seen[i] = &DefaultRulePack::pack(); });
        }
    }
    for (const RulePack* pack : seen) {
        EXPECT_EQ(pack, &DefaultRulePack::pack());
    }
    EXPECT_EQ(DefaultRulePack::pack(), DefaultRulePack::pack());
}

TEST(DefaultRulePack, SampleRulesFieldByField) {
    const RuleEngine engine("/Users/ann", std::nullopt, {}, {}, std::vector<std::string>{});
    const StorageRule docker = *engine.rule("user.docker-data");
    EXPECT_EQ(docker.title, "Docker Desktop data (images and volumes share one disk image)");
    EXPECT_EQ(docker.patterns.size(), 9U);
    EXPECT_EQ(docker.patterns[2], "~/.docker");
    EXPECT_EQ(docker.category, DataCategory::containerVolume);
    EXPECT_EQ(docker.risk, RiskLevel::high);
    EXPECT_EQ(docker.regeneration, RegenerationCost::impossible);
    EXPECT_EQ(docker.confidence, Confidence::high);
    EXPECT_EQ(docker.owners, std::vector<std::string>{"com.docker.docker"});
    EXPECT_EQ(docker.ownerName, "Docker");
    EXPECT_TRUE(docker.requiresSibling.empty() && docker.requiresChild.empty());
    EXPECT_TRUE(docker.busyProcesses.empty());
    EXPECT_EQ(docker.nativeCommand, std::nullopt);
    EXPECT_EQ(docker.notes, "Volumes hold databases and other state. Use the container "
                            "runtime's own prune commands for images and build cache.");
    EXPECT_EQ(docker.source, "https://docs.docker.com/reference/cli/docker/system/df/");

    const StorageRule pip = *engine.rule("dev.pip.cache");
    EXPECT_EQ(pip.patterns, std::vector<std::string>{"~/Library/Caches/pip"});
    EXPECT_EQ(pip.category, DataCategory::packageCache);
    EXPECT_EQ(pip.risk, RiskLevel::safe);
    EXPECT_EQ(pip.nativeCommand, NativeCommandID::pipCachePurge);
    EXPECT_EQ(pip.ownerName, "pip");
    EXPECT_EQ(pip.notes, "");

    const StorageRule target = *engine.rule("dev.cargo.target");
    EXPECT_EQ(target.requiresSibling, std::vector<std::string>{"Cargo.toml"});
    EXPECT_EQ(target.requiresChild, (std::vector<std::string>{"CACHEDIR.TAG", ".rustc_info.json"}));

    const StorageRule models = *engine.rule("ai.ollama.models");
    EXPECT_EQ(models.busyProcesses, std::vector<std::string>{"ollama"});
    EXPECT_EQ(models.owners, std::vector<std::string>{"com.electron.ollama"});
    EXPECT_EQ(models.notes, "Pulled models can be downloaded again; models you built with "
                            "`ollama create` cannot. Prefer `ollama rm <model>`.");
}

// The layout the rules were written for, with the existence of files given by a list.
TEST(DefaultRulePack, VerdictsOnAMacLayout) {
    const std::set<std::string> present = {"/Users/ann/p/package.json", "/Users/ann/r/Cargo.toml",
                                           "/Users/ann/r/target/CACHEDIR.TAG", "/Users/ann/s/.git"};
    const RuleEngine engine("/Users/ann", std::nullopt, {}, {}, std::vector<std::string>{},
                            [&](const std::string& path) { return present.contains(path); });
    struct Case {
        const char* path;
        const char* rule;
    };
    const Case cases[] = {
        {"/Users/ann/Library/Caches/com.apple.Safari", "mac.browser-caches"},
        {"/Users/ann/Library/Caches/com.apple.bird", "mac.apple-caches"},
        {"/Users/ann/Library/Caches/org.example.tool", "mac.user-caches"},
        {"/Users/ann/.claude/projects", "ai.claude-code.conversations"},
        {"/Users/ann/.claude/settings.json", "ai.claude-code.agent-state"},
        {"/Users/ann/.claude/statsig", "ai.claude-code.cache"},
        {"/Users/ann/.claude/other", "ai.claude-code.root"},
        {"/Users/ann/.claude.json.backup", "ai.claude-code.credentials"},
        {"/Users/ann/Music/Music", "user.media-libraries"},
        {"/Users/ann/.docker/config.json", "protected.credentials"},
        {"/Users/ann/Library/Containers/com.apple.Safari/Data/Library/Caches",
         "protected.browser-profiles"},
        {"/Users/ann/.ollama/id_ed25519.pub", "ai.ollama.identity"},
        {"/Users/ann/.cache/huggingface/token", "ai.huggingface.token"},
        {"/Users/ann/.cache/huggingface/accelerate", "dev.misc-caches"},
        {"/Users/ann/p/node_modules", "dev.node-modules"},
        {"/Users/ann/r/target", "dev.cargo.target"},
        {"/Users/ann/.android/adbkey", "protected.credentials"},
        {"/Users/ann/Library/Developer/Xcode/DerivedData/App-abc", "dev.xcode.derived-data"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(engine.classify(c.path).ruleID, std::optional<std::string>(c.rule)) << c.path;
    }
    EXPECT_EQ(engine.classify("/Users/ann/q/node_modules").ruleID, std::nullopt);
    EXPECT_EQ(engine.classify("/Users/ann/Library/Developer/Xcode/DerivedData").ruleID,
              std::nullopt);
    EXPECT_EQ(engine.classify("/Users/ann/s/target").title, "Repository contents");
}

// A home folder laid out the Linux way, on disk.
TEST(DefaultRulePack, VerdictsOnALinuxHome) {
    const testing::TemporaryFolder folder;
    const std::string home = std::filesystem::canonical(folder.path()).string();
    for (const char* made :
         {".cache/pip/http", ".cache/huggingface/hub", ".cache/thumbnails",
          ".config/Code/CachedData", ".config/Code/User", ".ollama/models", "web/node_modules",
          "tool/venv", "tool/.venv", "app/.git", ".ssh", ".local/share/Trash/files", "Videos",
          "Android/Sdk/platforms/android-34", "Android/Sdk/build-tools/34.0.0"}) {
        folder.makeFolder(made);
    }
    folder.writeFile("web/package.json", 2);
    folder.writeFile("tool/requirements.txt", 2);
    folder.writeFile("tool/venv/pyvenv.cfg", 2);
    folder.writeFile("app/main.c", 2);
    folder.writeFile(".ssh/id_ed25519", 2);
    const RuleEngine engine(home);
    struct Case {
        const char* path;
        const char* rule;
        RiskLevel risk;
    };
    const Case cases[] = {
        {".cache/pip/http", "dev.pip.cache", RiskLevel::safe},
        {".cache/huggingface/hub", "ai.huggingface.hub", RiskLevel::medium},
        {".cache/thumbnails", "mac.user-caches", RiskLevel::low},
        {".config/Code/CachedData", "ai.vscode.cache", RiskLevel::safe},
        {".config/Code/User", "ai.vscode.app-data", RiskLevel::high},
        {".ollama/models", "ai.ollama.models", RiskLevel::medium},
        {"web/node_modules", "dev.node-modules", RiskLevel::low},
        {"tool/venv", "dev.python.venv", RiskLevel::low},
        {".ssh/id_ed25519", "protected.credentials", RiskLevel::protected_},
        {".local/share/Trash/files", "mac.trash", RiskLevel::low},
        {"Videos", "mac.user-folders", RiskLevel::high},
        {"Android/Sdk", "dev.android.sdk", RiskLevel::medium},
        {"Android/Sdk/platforms/android-34", "dev.android.sdk", RiskLevel::medium},
    };
    for (const Case& c : cases) {
        const Classification verdict = engine.classify(home + "/" + c.path);
        EXPECT_EQ(verdict.ruleID, std::optional<std::string>(c.rule)) << c.path;
        EXPECT_EQ(verdict.risk, c.risk) << c.path;
    }
    // Android Studio's SDK is one item, installed software that downloads again.
    const Classification sdk = engine.classify(home + "/Android/Sdk/build-tools/34.0.0");
    EXPECT_EQ(sdk.unitPath, home + "/Android/Sdk");
    EXPECT_EQ(sdk.category, DataCategory::appBinary);
    EXPECT_EQ(sdk.regeneration, RegenerationCost::redownload);
    EXPECT_EQ(sdk.title, "Android SDK");
    // The start-up entries of the desktop and of systemd are named as such here.
    folder.writeFile(".config/autostart/syncthing.desktop", 2);
    folder.writeFile(".config/systemd/user/backup.timer", 2);
    for (const char* item :
         {".config/autostart/syncthing.desktop", ".config/systemd/user/backup.timer"}) {
        const Classification verdict = engine.classify(home + "/" + item);
        EXPECT_EQ(verdict.ruleID, std::optional<std::string>("mac.launch-agents")) << item;
        EXPECT_EQ(verdict.title, "Start-up items") << item;
    }
    // No pyvenv.cfg inside: not a virtual environment of the project.
    EXPECT_EQ(engine.classify(home + "/tool/.venv").ruleID, std::nullopt);
    const Classification source = engine.classify(home + "/app/main.c");
    EXPECT_EQ(source.title, "Repository contents");
    EXPECT_EQ(source.risk, RiskLevel::protected_);
    EXPECT_EQ(engine.protectedInside(home, true, 4, 20000), "Credentials and keys (~/.ssh)");
    EXPECT_EQ(engine.protectedInside(home + "/tool", true, 4, 20000), std::nullopt);
}

// What a Linux user keeps in the places of the protected rules: browser and mail profiles
// under the programs' own names (also as flatpak or snap packages) and the keyrings. Each is
// protected, the profile root and what lies deep inside it, and a folder that holds one names
// it.
TEST(DefaultRulePack, LinuxProfilesAndKeyringsAreProtected) {
    const testing::TemporaryFolder folder;
    const std::string home = std::filesystem::canonical(folder.path()).string();
    struct Case {
        const char* path;
        const char* rule;
    };
    const Case cases[] = {
        {".mozilla", "protected.browser-profiles"},
        {".mozilla/firefox/abc.default-release/logins.json", "protected.browser-profiles"},
        // Thunderbird's profile is its mail store first.
        {".thunderbird/xyz.default/key4.db", "user.mail-messages"},
        {".config/google-chrome", "protected.browser-profiles"},
        {".config/google-chrome-beta/Default/Login Data", "protected.browser-profiles"},
        {".config/chromium/Default/Cookies", "protected.browser-profiles"},
        {".config/BraveSoftware/Brave-Browser", "protected.browser-profiles"},
        {".config/microsoft-edge/Default", "protected.browser-profiles"},
        {".config/vivaldi-snapshot", "protected.browser-profiles"},
        {".config/opera-beta", "protected.browser-profiles"},
        {".zen", "protected.browser-profiles"},
        {".var/app/org.mozilla.firefox/.mozilla/firefox", "protected.browser-profiles"},
        {"snap/firefox/common/.mozilla", "protected.browser-profiles"},
        {"snap/chromium/common/chromium/Default", "protected.browser-profiles"},
        {".local/share/keyrings/login.keyring", "protected.credentials"},
        {".local/share/kwalletd/kdewallet.kwl", "protected.credentials"},
        {".password-store/mail.gpg", "protected.credentials"},
        {".pki/nssdb", "protected.credentials"},
        {".config/1Password", "protected.credentials"},
        // The address book of KDE's contacts, where the other platform keeps its own.
        {".local/share/contacts/abc.vcf", "user.mail-messages"},
    };
    for (const Case& c : cases) {
        const Classification verdict = RuleEngine(home).classify(home + "/" + c.path);
        EXPECT_EQ(verdict.ruleID, std::optional<std::string>(c.rule)) << c.path;
        EXPECT_EQ(verdict.risk, RiskLevel::protected_) << c.path;
    }

    folder.makeFolder(".var/app/org.mozilla.firefox/.mozilla/firefox");
    folder.makeFolder(".var/app/org.mozilla.firefox/cache");
    folder.makeFolder(".local/share/keyrings");
    const RuleEngine engine(home);
    EXPECT_EQ(engine.protectedInside(home + "/.var/app", false, 4, 20000),
              "Browser profiles (history, logins, sessions) "
              "(~/.var/app/org.mozilla.firefox/.mozilla)");
    EXPECT_EQ(engine.protectedInside(home + "/.local/share", false, 4, 20000),
              "Credentials and keys (~/.local/share/keyrings)");
    // The mechanical mapping of the macOS places no longer stands in for them.
    EXPECT_EQ(engine.classify(home + "/.config/Google/Chrome").ruleID, "mac.app-support");
}

// The browsers' caches lie under the programs' own names here too, where the browser rule
// (with its check for the running browser) finds them; the mechanical places are ordinary
// caches.
TEST(DefaultRulePack, LinuxBrowserCachesAreBrowserCaches) {
    const testing::TemporaryFolder folder;
    const std::string home = std::filesystem::canonical(folder.path()).string();
    struct Case {
        const char* path;
        const char* rule;
    };
    const Case cases[] = {
        {".cache/google-chrome", "mac.browser-caches"},
        {".cache/google-chrome-beta", "mac.browser-caches"},
        {".cache/mozilla/firefox", "mac.browser-caches"},
        {".cache/mozilla", "mac.browser-caches"},
        {".cache/chromium", "mac.browser-caches"},
        {".cache/BraveSoftware", "mac.browser-caches"},
        {".cache/microsoft-edge", "mac.browser-caches"},
        {".cache/vivaldi", "mac.browser-caches"},
        {".cache/opera", "mac.browser-caches"},
        {"snap/firefox/common/.cache/mozilla/firefox", "mac.browser-caches"},
        {".cache/Google/Chrome", "mac.user-caches"},
        {".cache/Firefox", "mac.user-caches"},
    };
    const RuleEngine engine(home);
    for (const Case& c : cases) {
        EXPECT_EQ(engine.classify(home + "/" + c.path, true).ruleID,
                  std::optional<std::string>(c.rule))
            << c.path;
    }
}

} // namespace
} // namespace orvane
