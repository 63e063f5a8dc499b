#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneStorage/SystemData/SystemDataItem.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

// The messages of the system helper's socket: one request and one response per connection,
// each one JSON object followed by a newline. Absent fields are left out, never null. Paths
// keep their bytes (PathText), so an item whose name is not UTF-8 can be found again.
namespace orvane::SystemHelperService {

struct Request {
    std::string cmd;
    std::optional<std::string> stamp = std::nullopt;
    std::optional<std::vector<std::string>> paths = std::nullopt;
    std::optional<std::string> path = std::nullopt;
    std::optional<std::string> name = std::nullopt;

    friend bool operator==(const Request&, const Request&) = default;
};

// Exactly one of movedTo and refused is present in what the helper sends.
struct MoveResult {
    std::string path;
    std::optional<std::string> movedTo = std::nullopt;
    std::optional<std::string> refused = std::nullopt;

    friend bool operator==(const MoveResult&, const MoveResult&) = default;
};

struct Response {
    bool ok = false;
    std::optional<std::string> error = std::nullopt;
    std::optional<std::vector<SystemData::Item>> items = std::nullopt;
    std::optional<std::vector<MoveResult>> moved = std::nullopt;
    std::optional<std::int64_t> emptiedBytes = std::nullopt;
    std::optional<int> version = std::nullopt;
    // The startup drive's health report ("drive-health").
    std::optional<JSONValue> driveHealth = std::nullopt;

    static Response success() { return Response{.ok = true}; }
    static Response failure(std::string text) { return Response{.ok = false, .error = text}; }

    friend bool operator==(const Response&, const Response&) = default;
};

JSONValue toJSON(const Request& request);
Request fromJSON(const JSONValue& json, std::type_identity<Request>);
JSONValue toJSON(const MoveResult& result);
MoveResult fromJSON(const JSONValue& json, std::type_identity<MoveResult>);
JSONValue toJSON(const Response& response);
Response fromJSON(const JSONValue& json, std::type_identity<Response>);

// The compact JSON text of a message, without the newline.
std::string encode(const Request& request);
std::string encode(const Response& response);
// One message from everything read; trailing white space (the newline) is allowed, anything
// else after the object is not. Absent when the text is not one well-formed message.
std::optional<Request> decodeRequest(std::string_view text);
std::optional<Response> decodeResponse(std::string_view text);

} // namespace orvane::SystemHelperService
