#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// Removes what identifies the user or the machine from text and JSON before it leaves the
// machine: private keys, API keys and tokens, credentials after words such as "password",
// e-mail, IP and MAC addresses, serial numbers, the user's name, the computer's name and the
// paths under home folders ("/Users/<name>", "/home/<name>", "/root" and the user's own).
//
// An immutable value, usable from any thread. Its patterns are compiled once, when it is
// made; copies share them.
class Redactor {
public:
    enum class PathMode {
        keep,         // paths untouched
        homeRelative, // the home folder as "~", other users' names removed
        structural,   // as homeRelative, then unknown components replaced by salted hashes
    };

    // What the redactor needs to know about the machine beyond what its creator passes.
    struct Machine {
        // The name the user gave the computer; nothing when it has none.
        std::optional<std::string> computerName;
        // The running user's home folder from the account database, which may differ from
        // the home folder the creator passes (for instance when HOME is overridden).
        std::optional<std::string> accountHome;

        static Machine current();
    };

    // `homeDirectory` is absolute without a trailing slash, `userName` the short login name;
    // equal salts give equal hashes for equal names.
    Redactor(std::string homeDirectory, std::string userName, std::string salt,
             Machine machine = Machine::current());

    const std::string& homeDirectory() const { return homeDirectory_; }
    const std::string& userName() const { return userName_; }
    const std::string& salt() const { return salt_; }

    // The text with secrets, addresses, serial numbers, the user's and the computer's names
    // replaced, and, unless the mode is keep, its home paths rewritten. Never throws.
    std::string text(std::string_view text, PathMode pathMode) const noexcept;
    // One path rewritten by the mode. Never throws.
    std::string path(std::string_view path, PathMode mode) const noexcept;
    // Every string of the value redacted (one that begins with "/" first as a path); keys,
    // numbers, booleans and null untouched. Never throws.
    JSONValue json(const JSONValue& value, PathMode pathMode) const noexcept;

    // The salt and `text` hashed with SHA-256: the first four bytes as eight lower-case hex
    // digits.
    std::string hash(std::string_view text) const;

    // Whether `text` has the shape of an application identifier such as com.example.editor.
    static bool looksLikeBundleID(std::string_view text);
    // Path components that structural mode leaves readable.
    static const std::set<std::string, std::less<>>& knownComponents();

private:
    struct Patterns;

    std::string redactText(std::string_view text, PathMode pathMode) const;
    std::string redactPath(std::string_view path, PathMode mode) const;
    JSONValue redactJSON(const JSONValue& value, PathMode pathMode) const;
    std::string homeRelativePath(std::string_view path) const;
    std::string structuralComponent(std::string_view component) const;

    std::string homeDirectory_;
    std::string userName_;
    std::string salt_;
    std::optional<std::string> computerName_;
    // The running user's home folders (the one given and the account's), each at most once.
    std::vector<std::string> ownHomes_;
    std::shared_ptr<const Patterns> patterns_;
};

} // namespace orvane
