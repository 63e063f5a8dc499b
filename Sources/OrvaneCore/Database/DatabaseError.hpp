#pragma once

#include "OrvaneCore/Error.hpp"

#include <optional>
#include <stdexcept>
#include <string>

namespace orvane {

// Every SQLite failure of a `Database`: SQLite's result code, its message and, where one
// statement or script was being run, that SQL text (a script only by its start).
class DatabaseError : public Error {
public:
    DatabaseError(int code, std::string message, std::optional<std::string> sql = std::nullopt)
        : Error(describe(code, message, sql)), code_(code), message_(std::move(message)),
          sql_(std::move(sql)) {}

    // SQLite's open failed because a FIFO, socket or device stands at the name of the database
    // or one of its side files; `message` names it.
    static DatabaseError foreignFile(int code, std::string message) {
        DatabaseError error(code, std::move(message));
        error.foreignFile_ = true;
        return error;
    }

    int code() const noexcept { return code_; }
    // Whether the message names something in place of one of the database's files.
    bool namesForeignFile() const noexcept { return foreignFile_; }
    const std::string& message() const noexcept { return message_; }
    const std::optional<std::string>& sql() const noexcept { return sql_; }
    // "SQLite error <code>: <message>", then " [<sql>]" when there is SQL; equals what().
    std::string description() const { return what(); }

private:
    static std::string describe(int code, const std::string& message,
                                const std::optional<std::string>& sql) {
        std::string text = "SQLite error " + std::to_string(code) + ": " + message;
        if (sql) {
            text += " [" + *sql + "]";
        }
        return text;
    }

    int code_;
    std::string message_;
    std::optional<std::string> sql_;
    bool foreignFile_ = false;
};

} // namespace orvane
