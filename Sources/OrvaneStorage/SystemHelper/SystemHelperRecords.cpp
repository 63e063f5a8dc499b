/*
 * Converts the socket's messages between structs and JSON text. Encoding goes through the toJSON
 * overloads and then serializes; decoding parses the text, insists on an object and reads its
 * members by key. The key strings are repeated in each toJSON and fromJSON pair, so both must
 * change together, or an optional field is silently lost.
 */
#include "OrvaneStorage/SystemHelper/SystemHelperRecords.hpp"

#include "OrvaneCore/JSON/PathText.hpp"

namespace orvane::SystemHelperService {
namespace {

// Tests presence, not the value inside: an emptiedBytes holding 0 is still written, while an empty
// optional adds no key.
void putOptional(JSONValue::Object& object, const char* key, const auto& value) {
    if (value) {
        object.emplace(key, JSONValue::from(*value));
    }
}

template <typename T> std::optional<T> decodeMessage(std::string_view text) {
    try {
        const JSONValue json = JSONValue::parse(text);
        // Valid JSON that is not an object, such as [1] or 7, is turned away here before any
        // member is looked up.
        if (!json.is<JSONValue::Object>()) {
            return std::nullopt;
        }
        return json.decode<T>();
    } catch (const JSONError&) {
        // Turns JSON errors from parsing and from decoding into the same empty result, so callers
        // cannot tell them apart. Other exception types pass through.
        return std::nullopt;
    }
}

} // namespace

JSONValue toJSON(const Request& request) {
    JSONValue::Object object{{"cmd", JSONValue::from(request.cmd)}};
    putOptional(object, "stamp", request.stamp);
    // Paths bypass putOptional, which would convert them as ordinary strings and not through
    // PathText, whose form keeps bytes that are not UTF-8.
    if (request.paths) {
        object.emplace("paths", PathText::json(*request.paths));
    }
    if (request.path) {
        object.emplace("path", PathText::json(*request.path));
    }
    putOptional(object, "name", request.name);
    return object;
}

Request fromJSON(const JSONValue& json, std::type_identity<Request>) {
    // Only cmd is mandatory at this stage. {"cmd":"restore"} decodes with stamp and path empty, so
    // code that carries out a command must check its arguments itself.
    return Request{
        .cmd = json.requiredMember<std::string>("cmd"),
        .stamp = json.optionalMember<std::string>("stamp"),
        .paths = PathText::optionalListMember(json, "paths"),
        .path = PathText::optionalMember(json, "path"),
        .name = json.optionalMember<std::string>("name"),
    };
}

JSONValue toJSON(const MoveResult& result) {
    JSONValue::Object object{{"path", PathText::json(result.path)}};
    if (result.movedTo) {
        object.emplace("movedTo", PathText::json(*result.movedTo));
    }
    putOptional(object, "refused", result.refused);
    return object;
}

// Does not enforce that exactly one of movedTo and refused is present; a reader must cope with
// both or neither.
MoveResult fromJSON(const JSONValue& json, std::type_identity<MoveResult>) {
    return MoveResult{
        .path = PathText::requiredMember(json, "path"),
        .movedTo = PathText::optionalMember(json, "movedTo"),
        .refused = json.optionalMember<std::string>("refused"),
    };
}

JSONValue toJSON(const Response& response) {
    JSONValue::Object object{{"ok", JSONValue::from(response.ok)}};
    putOptional(object, "error", response.error);
    putOptional(object, "items", response.items);
    putOptional(object, "moved", response.moved);
    putOptional(object, "emptiedBytes", response.emptiedBytes);
    putOptional(object, "version", response.version);
    putOptional(object, "driveHealth", response.driveHealth);
    return object;
}

Response fromJSON(const JSONValue& json, std::type_identity<Response>) {
    return Response{
        .ok = json.requiredMember<bool>("ok"),
        .error = json.optionalMember<std::string>("error"),
        .items = json.optionalMember<std::vector<SystemData::Item>>("items"),
        .moved = json.optionalMember<std::vector<MoveResult>>("moved"),
        .emptiedBytes = json.optionalMember<std::int64_t>("emptiedBytes"),
        .version = json.optionalMember<int>("version"),
        .driveHealth = json.optionalMember<JSONValue>("driveHealth"),
    };
}

std::string encode(const Request& request) {
    return JSONValue::from(request).serialized();
}
std::string encode(const Response& response) {
    return JSONValue::from(response).serialized();
}

std::optional<Request> decodeRequest(std::string_view text) {
    return decodeMessage<Request>(text);
}
std::optional<Response> decodeResponse(std::string_view text) {
    return decodeMessage<Response>(text);
}

} // namespace orvane::SystemHelperService
