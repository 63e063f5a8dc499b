/*
 * Turns database failures into sentences a user can act on. Both public sentence builders hand a
 * subject and a folder to one shared helper, which quotes the error's message and then adds advice
 * picked by its result code. Opening the main database checks the kind of file first, then
 * rethrows a DatabaseError as an Error that carries such a sentence.
 */
#include "OrvaneCLI/DatabaseTrouble.hpp"

#include "OrvaneCore/Error.hpp"

#include <sqlite3.h>
#include <sys/stat.h>

namespace orvane::cli {

namespace {

// What a user can do, by SQLite's primary result code; empty when nothing but a retry helps.
std::string remedy(int code, const std::filesystem::path& folder) {
    // An extended SQLite code keeps its primary code in the low byte: 526 (SQLITE_CANTOPEN_ISDIR)
    // & 0xFF is 14, SQLITE_CANTOPEN.
    switch (code & 0xFF) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return "It is damaged: move it out of " + folder.string() +
               " and run the command again to start a new one; quarantined items stay in " +
               (folder / "Quarantine").string() + ".";
    case SQLITE_READONLY:
        return "Make " + folder.string() + " and the files in it writable by you, then try again.";
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return "Make sure it is a file you can read and write, in " + folder.string() +
               ", a folder you own, then try again.";
    default:
        return {};
    }
}

std::string sentence(const std::string& subject, const DatabaseError& error,
                     const std::filesystem::path& folder) {
    std::string text = subject + " could not be used (" + error.message() + ").";
    // Answered before the result code is looked at, so a foreign file does not also get the advice
    // chosen by code.
    if (error.namesForeignFile()) {
        return text + " Kestrin did not open it; move it out of the way, then try again.";
    }
    if (const std::string help = remedy(error.code(), folder); !help.empty()) {
        text += " " + help;
    }
    return text;
}

} // namespace

std::string databaseTroubleSentence(const DatabaseError& error, const std::filesystem::path& file) {
    return sentence("Kestrin's database " + file.string(), error, file.parent_path());
}

std::string dataFolderTroubleSentence(const DatabaseError& error,
                                      const std::filesystem::path& folder) {
    return sentence("A database in " + folder.string(), error, folder);
}

std::shared_ptr<Database> openMainDatabase(const std::filesystem::path& file) {
    // SQLite would fail on a folder without naming it.
    struct stat status {};
    // stat follows links, so a link to a regular file passes. When stat itself fails, as for a
    // file not made yet, Database::open decides.
    if (::stat(file.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        throw Error("Kestrin's database " + file.string() + " is not a file. Move it out of " +
                    file.parent_path().string() +
                    " and run the command again to start a new one; quarantined items stay in " +
                    (file.parent_path() / "Quarantine").string() + ".");
    }
    try {
        return Database::open(file);
    } catch (const DatabaseError& error) {
        throw Error(databaseTroubleSentence(error, file));
    }
}

} // namespace orvane::cli
