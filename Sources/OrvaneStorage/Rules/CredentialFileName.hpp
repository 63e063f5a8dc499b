#pragma once

#include <string>
#include <string_view>

// Files that hold a password database or a private key, wherever the user keeps them: what
// no cleanup may take, as an item or inside a folder being removed.
namespace orvane::CredentialFileName {

// The rule whose verdict such a file gets, wherever it lies in the home folder.
inline constexpr std::string_view ruleID = "protected.credentials";

// Whether the name alone says so (letter case ignored): a password database ("*.kdbx",
// "*.kdb", "*.psafe3", "*.1pif"), a key file ("*.pem", "*.key", an SSH "id_*" key without
// ".pub"), ".netrc", ".env" and its variants but the examples, and "credentials" with a
// data file's extension or none.
bool isCredentialName(std::string_view name);

// Whether the file at `path`, named `name`, holds one: the name says so, and for the
// certificate-shaped names ("*.pem", "*.key"), which as often hold public certificates, its
// first 64 KiB hold a private key.
bool holdsCredentials(const std::string& path, std::string_view name);

} // namespace orvane::CredentialFileName
