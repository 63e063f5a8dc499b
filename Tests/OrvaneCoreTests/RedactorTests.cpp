#include "OrvaneCore/Text/Redactor.hpp"

#include <gtest/gtest.h>
#include <thread>

namespace orvane {
namespace {

using Mode = Redactor::PathMode;

// The machine is injected so that results do not depend on where the tests run.
const Redactor::Machine noMachine{std::nullopt, std::nullopt};

Redactor macRedactor(std::string salt = "") {
    return Redactor("/Users/alice", "alice", std::move(salt), {"buildbox-7", std::nullopt});
}

Redactor linuxRedactor() {
    return Redactor("/home/alice/", "alice", "", {std::nullopt, "/srv/alice-home"});
}

// "<" + hash + ">" as structural mode writes a component.
std::string token(const Redactor& redactor, const std::string& component) {
    return "<" + redactor.hash(component) + ">";
}

TEST(Redactor, SecretsAddressesAndNamesGoInEveryMode) {
    const auto redactor = macRedactor();
    const std::string pem = "-----BEGIN RSA PRIVATE KEY-----\nMIIEow\nIBAAK==\n"
                            "-----END RSA PRIVATE KEY-----";
    struct Case {
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"mail alice@example.com from 10.0.0.1 as Alice", "mail <email> from <ip> as <user>"},
        {"version 1.2.3.4", "version <ip>"},
        {"password: hunter22", "password: <redacted>"},
        {"PASSWORD=hunter22;", "PASSWORD=<redacted>;"},
        {"password: abc", "password: abc"},
        {R"(api_key="abcd1234")", R"(api_key="<redacted>")"},
        {"Bearer: abcd.1234", "Bearer: <redacted>"},
        {"serial number: C02XK1ABJG5H", "serial number: <serial>"},
        {"Serial: C02XK1AB", "Serial: <serial>"},
        {"C02XK1ABJG5H is the serial", "<serial> is the serial"},
        {"C02XK1ABJG5H\nserial", "C02XK1ABJG5H\nserial"},
        {"key " + pem + " end", "key <private-key> end"},
        {"-----BEGIN PRIVATE KEY-----\nabc\n-----END PRIVATE KEY-----", "<private-key>"},
        {"key sk-abcdefghijklmnop1234 and pk-short", "key <api-key> and pk-short"},
        {"ghp_0123456789abcdefghijABCDEFGHIJ012345", "<token>"},
        {"gho_0123456789abcdefghij", "<token>"},
        {"AKIAIOSFODNN7EXAMPLE", "<aws-key>"},
        {"eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.dozjgNryP4J3jVmNHl0w", "<jwt>"},
        {"aa:bb:cc:dd:ee:ff", "<mac>"},
        {"built on buildbox-7 today", "built on <host> today"},
        {"BUILDBOX-7", "BUILDBOX-7"},
        {"ALICE and malice", "<user> and malice"},
        {"", ""},
    };
    // Paths stay in keep mode, but the user's name in them does not.
    EXPECT_EQ(redactor.text("/Users/alice/Documents", Mode::keep), "/Users/<user>/Documents");
    for (const auto mode : {Mode::keep, Mode::homeRelative, Mode::structural}) {
        for (const auto& c : cases) {
            EXPECT_EQ(redactor.text(c.input, mode), c.expected)
                << c.input << " in mode " << static_cast<int>(mode);
        }
    }
}

TEST(Redactor, UserNamesAreMatchedLiterallyAndOnlyFromThreeCharacters) {
    struct Case {
        std::string userName;
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"al", "al is here", "al is here"},
        {"a.b", "a.b and axb", "<user> and axb"},
        {"j(x", "user j(x here", "user <user> here"},
        {"élise", "ÉLISE et élise", "<user> et <user>"},
    };
    for (const auto& c : cases) {
        const Redactor redactor("/home/" + c.userName, c.userName, "", noMachine);
        EXPECT_EQ(redactor.text(c.input, Mode::keep), c.expected) << c.userName;
    }
}

TEST(Redactor, PathsRelativeToTheHomeFolderLoseOtherUsersNames) {
    const auto mac = macRedactor();
    const auto linux = linuxRedactor();
    struct Case {
        const Redactor& redactor;
        std::string path;
        std::string expected;
    };
    const Case cases[] = {
        {mac, "/Users/alice", "~"},
        {mac, "/Users/alice/Documents/report.pdf", "~/Documents/report.pdf"},
        {mac, "/Users/bob/Desktop", "/Users/<user>/Desktop"},
        {mac, "/Users/bob", "/Users/<user>"},
        {mac, "/Users/Shared/x", "/Users/Shared/x"},
        {mac, "/Users/alicea/x", "/Users/<user>/x"},
        {mac, "/home/bob/x", "/home/<user>/x"},
        {mac, "/Applications/Foo.app", "/Applications/Foo.app"},
        {linux, "/home/alice", "~"},
        {linux, "/home/alice/.ssh/id_ed25519", "~/.ssh/id_ed25519"},
        {linux, "/home/bob/.ssh/id_ed25519", "/home/<user>/.ssh/id_ed25519"},
        {linux, "/home/Shared/x", "/home/Shared/x"},
        {linux, "/root", "/<user>"},
        {linux, "/root/.bash_history", "/<user>/.bash_history"},
        {linux, "/rootfs/x", "/rootfs/x"},
        {linux, "/srv/alice-home/notes.txt", "~/notes.txt"},
        {linux, "/srv/alice-homework", "/srv/alice-homework"},
        {linux, "/Users/bob/x", "/Users/<user>/x"},
        {linux, "/etc/hosts", "/etc/hosts"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.redactor.path(c.path, Mode::homeRelative), c.expected) << c.path;
        EXPECT_EQ(c.redactor.path(c.path, Mode::keep), c.path) << c.path;
    }
    // Running as the superuser, its home is the user's own.
    const Redactor asRoot("/root", "root", "", noMachine);
    EXPECT_EQ(asRoot.path("/root/.cache/x", Mode::homeRelative), "~/.cache/x");
}

TEST(Redactor, StructuralModeHashesUnknownComponentsKeepingShortExtensions) {
    const auto mac = macRedactor();
    const auto linux = linuxRedactor();
    struct Case {
        const Redactor& redactor;
        std::string path;
        std::string expected;
    };
    const Case cases[] = {
        {mac, "/Applications/Foo.app", "/Applications/" + token(mac, "Foo.app") + ".app"},
        {mac, "/Applications/com.example.editor", "/Applications/com.example.editor"},
        {mac, "/Applications/Com.example.editor",
         "/Applications/" + token(mac, "Com.example.editor") + ".editor"},
        {mac, "/x/com.example",
         "/" + token(mac, "x") + "/" + token(mac, "com.example") + ".example"},
        {mac, "/Users/bob/Library/Caches", "/Users/<user>/Library/Caches"},
        {mac, "/Users/alice//Music/", "~//Music/"},
        {mac, "/Users/alice/a.tar-gz", "~/" + token(mac, "a.tar-gz")},
        {mac, "/Users/alice/a.abcdefghijklm", "~/" + token(mac, "a.abcdefghijklm")},
        {mac, "/Users/alice/a.abcdefghijkl", "~/" + token(mac, "a.abcdefghijkl") + ".abcdefghijkl"},
        {mac, "/Users/alice/.bashrc", "~/" + token(mac, ".bashrc")},
        {mac, "/Users/alice/notes.", "~/" + token(mac, "notes.")},
        {linux, "/home/bob/projects/x", "/home/<user>/projects/" + token(linux, "x")},
        {linux, "/root/secret.txt", "/<user>/" + token(linux, "secret.txt") + ".txt"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.redactor.path(c.path, Mode::structural), c.expected) << c.path;
    }
}

TEST(Redactor, FreeTextPathsAreFoundAndRewritten) {
    const auto mac = macRedactor();
    const auto linux = linuxRedactor();
    struct Case {
        const Redactor& redactor;
        Mode mode;
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {mac, Mode::homeRelative, "see /Users/bob/Desktop/a.txt, then (/Users/alice/b)",
         "see /Users/<user>/Desktop/a.txt, then (~/b)"},
        {mac, Mode::homeRelative, "~/Music/a.mp3", "~/Music/a.mp3"},
        {mac, Mode::structural, "~/Music/a.mp3", "~/Music/" + token(mac, "a.mp3") + ".mp3"},
        {mac, Mode::homeRelative, "abc/Users/bob/x", "abc/Users/bob/x"},
        {mac, Mode::homeRelative, "<Users/bob/x>", "<Users/bob/x>"},
        {mac, Mode::homeRelative, "\"/Users/bob/my file\"", "\"/Users/<user>/my file\""},
        {mac, Mode::keep, "/Users/bob/x", "/Users/bob/x"},
        {mac, Mode::homeRelative, "😀 é /Users/bob/x 😀", "😀 é /Users/<user>/x 😀"},
        {linux, Mode::homeRelative,
         "open /home/bob/x.txt and ~/y and /root/z; /srv/alice-home/w or /rootfs/v",
         "open /home/<user>/x.txt and ~/y and /<user>/z; ~/w or /rootfs/v"},
        {linux, Mode::homeRelative, "/home/Shared/music", "/home/Shared/music"},
        {linux, Mode::structural, "/rootfs/v", "/rootfs/v"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.redactor.text(c.input, c.mode), c.expected) << c.input;
    }
}

TEST(Redactor, JSONRedactsStringsOnlyAndPathsFirst) {
    const auto mac = macRedactor();
    const auto value =
        JSONValue::parse(R"({"path":"/Users/alice/Documents/a.txt","n":1,"b":true,"z":null,)"
                         R"("/Users/bob":"x","list":["alice@example.com",["/Users/bob/y"]]})");
    EXPECT_EQ(mac.json(value, Mode::homeRelative),
              JSONValue::parse(R"({"path":"~/Documents/a.txt","n":1,"b":true,"z":null,)"
                               R"("/Users/bob":"x","list":["<email>",["/Users/<user>/y"]]})"));

    // A home path passes the path rules twice in structural mode, so its hashed
    // components are hashed again.
    const auto once = token(mac, "a.txt") + ".txt";
    const auto twice = token(mac, once) + ".txt";
    EXPECT_EQ(mac.json(JSONValue("/Users/alice/Documents/a.txt"), Mode::structural),
              JSONValue("~/Documents/" + twice));
    EXPECT_EQ(mac.json(JSONValue(1.5), Mode::structural), JSONValue(1.5));
}

TEST(Redactor, HashIsSaltedSHA256Prefix) {
    const Redactor unsalted("/Users/alice", "alice", "", noMachine);
    // SHA-256 of nothing begins e3b0c442; of "abc", ba7816bf.
    EXPECT_EQ(unsalted.hash(""), "e3b0c442");
    EXPECT_EQ(unsalted.hash("abc"), "ba7816bf");
    EXPECT_EQ(macRedactor("ab").hash("c"), "ba7816bf"); // the salt comes first
    EXPECT_EQ(macRedactor("s1").hash("Foo.app"), macRedactor("s1").hash("Foo.app"));
    EXPECT_NE(macRedactor("s1").hash("Foo.app"), macRedactor("s2").hash("Foo.app"));
}

TEST(Redactor, LooksLikeBundleID) {
    struct Case {
        std::string text;
        bool expected;
    };
    const Case cases[] = {
        {"com.example.editor", true},
        {"group.com.apple.notes", true},
        {"com..example.editor", true},
        {"com.a.b.c.d.e.f.g", true},
        {"com.a.b.c.d.e.f.g.h", false},
        {"Com.example.editor", false},
        {"com.example", false},
        {"xyz.example.editor", false},
        {"com.exämple.editor", false},
        {"com.ex ample.editor", false},
        {"com.ex_am-ple.editor", true},
        {"com.example." + std::string(68, 'a'), true},
        {"com.example." + std::string(69, 'a'), false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Redactor::looksLikeBundleID(c.text), c.expected) << c.text;
    }
    EXPECT_TRUE(Redactor::knownComponents().contains("Application Support"));
    EXPECT_FALSE(Redactor::knownComponents().contains("application support"));
}

TEST(Redactor, CopiesShareCompiledPatternsAcrossThreads) {
    const auto original = macRedactor();
    std::vector<std::jthread> threads;
    std::vector<std::string> results(8);
    for (std::size_t index = 0; index < results.size(); ++index) {
        threads.emplace_back([copy = original, &results, index] {
            for (int round = 0; round < 20; ++round) {
                results[index] = copy.text("/Users/bob/x alice@example.com", Mode::homeRelative);
            }
        });
    }
    threads.clear();
    for (const auto& result : results) {
        EXPECT_EQ(result, "/Users/<user>/x <email>");
    }
}

} // namespace
} // namespace orvane
