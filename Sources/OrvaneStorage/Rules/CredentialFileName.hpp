#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Files that hold a password database, a password or a private key, wherever the user keeps
// them: what no cleanup may take, as an item or inside a folder being removed.
namespace orvane::CredentialFileName {

// The rule whose verdict such a file gets, wherever it lies in the home folder.
inline constexpr std::string_view ruleID = "protected.credentials";

// Whether the name alone says so (letter case ignored): a password database ("*.kdbx",
// "*.kdb", "*.psafe3", "*.1pif"), a key file ("*.pem", "*.key", "*.ppk", "*.p12", "*.pfx", an
// SSH "id_*" key without ".pub"), a client's password file (".netrc", ".pgpass", ".my.cnf",
// ".git-credentials"), ".env" and its variants but the examples, "credentials" with a data
// file's extension or none, and any JSON file whose name holds "credentials".
bool isCredentialName(std::string_view name);

// Whether the start of a file holds the header of a private key: PEM and PKCS#8 ("-----BEGIN
// … PRIVATE KEY-----", encrypted or not), OpenSSH's, a PGP secret key block, or a PuTTY key.
bool headHoldsPrivateKey(std::string_view head);

// Whether the name is one of a file that may set passwords for a program, whose content tells:
// "*.env", ".envrc", or any name holding "credentials" (letter case ignored).
bool mayAssignSecrets(std::string_view name);

// Whether a text sets a password, passphrase, token, secret or key to a value on one of its
// lines ("RESTIC_PASSWORD=…", "export GITHUB_TOKEN=…", "aws_secret_access_key = …"); comments
// and names set to nothing do not count.
bool assignsSecrets(std::string_view text);

// Whether the regular file at `path`, `bytes` long, is small enough to be an environment file
// and sets a secret (`assignsSecrets`). A larger file is never read.
bool fileAssignsSecrets(const std::string& path, std::int64_t bytes);

// Whether the file at `path`, named `name` and `bytes` long, holds one: the name says so (for
// the certificate-shaped names "*.pem" and "*.key", which as often hold public certificates,
// only when its first 64 KiB hold a private key), or, whatever its name, it is small enough
// to be a key and begins like one, or its name is one of an environment or credentials file
// (`mayAssignSecrets`) and it sets a secret.
bool holdsCredentials(const std::string& path, std::string_view name, std::int64_t bytes);

// Whether the regular file at `path` holds one, its name and size read from the path.
bool holdsCredentials(const std::string& path);

} // namespace orvane::CredentialFileName
