#pragma once

#include "OrvaneCore/Database/Database.hpp"
#include "OrvaneCore/Database/DatabaseError.hpp"

#include <filesystem>
#include <memory>
#include <string>

namespace orvane::cli {

// The sentence a user reads when one of Kestrin's database files fails: which file (or, when
// the file is not known, which data folder), what SQLite said, and what to do about it.
std::string databaseTroubleSentence(const DatabaseError& error, const std::filesystem::path& file);
std::string dataFolderTroubleSentence(const DatabaseError& error,
                                      const std::filesystem::path& folder);

// Database::open of the main database, whose failures are told as above (an Error).
std::shared_ptr<Database> openMainDatabase(const std::filesystem::path& file);

} // namespace orvane::cli
