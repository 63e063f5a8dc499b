/*
 * Links two JSON files of LM Studio to tell which model folders exist and when each was last
 * loaded. `read` takes the folders from the index, `identifiers` lists the names a model may be
 * known by, and `loadTable` maps such names to load times. Names are lower-cased on both sides
 * before they are compared. Problems in a file shrink the result instead of raising an error.
 */
#include "OrvaneStorage/Evidence/LMStudioLoadRecord.hpp"

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Text/LetterCase.hpp"
#include "Platform/SystemFiles.hpp"

#include <optional>
#include <vector>

namespace orvane {

namespace {

constexpr std::size_t maximumFileBytes = 64 * 1024 * 1024;

// A file that cannot be read and one that does not parse look the same to the callers: both give
// nullopt, and no parse exception leaves this function.
std::optional<JSONValue> readJSON(const std::string& path) {
    const auto text =
        platform::SystemFiles::read(path, platform::SystemFiles::placedFile(maximumFileBytes));
    if (!text) {
        return std::nullopt;
    }
    try {
        return JSONValue::parse(*text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Lower-cased identifier → the last load, from the "json" pairs of the load table.
std::map<std::string, Date> loadTable(const std::string& path) {
    std::map<std::string, Date> table;
    const auto document = readJSON(path);
    const JSONValue* pairs = document ? (*document)["json"] : nullptr;
    if (pairs == nullptr || pairs->arrayValue() == nullptr) {
        return table;
    }
    // Each usable pair has the form [identifier, {"lastLoadedTimestamp": milliseconds}]. A pair of
    // another shape is skipped alone, and the rest of the table still counts.
    for (const JSONValue& pair : *pairs->arrayValue()) {
        const auto* items = pair.arrayValue();
        if (items == nullptr || items->size() != 2 || (*items)[0].stringValue() == nullptr ||
            (*items)[1].objectValue() == nullptr) {
            continue;
        }
        const JSONValue* timestamp = (*items)[1]["lastLoadedTimestamp"];
        const auto milliseconds = timestamp ? timestamp->numberValue() : std::nullopt;
        if (!milliseconds) {
            continue;
        }
        // The timestamp is divided into seconds, so 5000 becomes 5. Identifiers that differ only
        // in case share one key, and the later pair replaces the earlier one.
        table.insert_or_assign(lowercased(*(*items)[0].stringValue()),
                               Date(*milliseconds / 1000.0));
    }
    return table;
}

// The model's identifiers, then the "@"-separated pieces of each of them.
std::vector<std::string> identifiers(const JSONValue& model) {
    std::vector<std::string> names;
    for (const char* key :
         {"indexedModelIdentifier", "originalIndexedModelIdentifier", "defaultIdentifier"}) {
        if (const JSONValue* value = model[key]; value && value->stringValue()) {
            names.push_back(*value->stringValue());
        }
    }
    if (const JSONValue* virtualModel = model["virtual"]) {
        if (const JSONValue* chain = (*virtualModel)["baseChain"]; chain && chain->arrayValue()) {
            for (const JSONValue& link : *chain->arrayValue()) {
                if (link.stringValue()) {
                    names.push_back(*link.stringValue());
                }
            }
        }
    }
    // The count is fixed before pieces are appended, so the loop covers the whole names and does
    // not split its own output.
    const std::size_t whole = names.size();
    for (std::size_t i = 0; i < whole; ++i) {
        // A copy, because `push_back` may reallocate `names` while the piece is being cut from it.
        const std::string name = names[i];
        std::size_t start = 0;
        while (start <= name.size()) {
            // For "m@q4" the first pass ends at 1 and adds "m"; the second finds no "@", is capped
            // at 4, adds "q4" and sets `start` to 5, which ends the loop. Empty pieces are
            // dropped.
            const std::size_t at = std::min(name.find('@', start), name.size());
            if (at > start) {
                names.push_back(name.substr(start, at - start));
            }
            start = at + 1;
        }
    }
    return names;
}

} // namespace

LMStudioLoadRecord LMStudioLoadRecord::read(std::string_view home) {
    const std::string folder = std::string(home) + "/.lmstudio/.internal/";
    LMStudioLoadRecord record;
    const auto index = readJSON(folder + "model-index-cache.json");
    const JSONValue* models = index ? (*index)["models"] : nullptr;
    if (models == nullptr || models->arrayValue() == nullptr) {
        return record;
    }
    // Checked in a pass of its own, so one entry that is not an object rejects the index before
    // any folder has been recorded.
    for (const JSONValue& model : *models->arrayValue()) {
        if (model.objectValue() == nullptr) {
            return {};
        }
    }
    const std::map<std::string, Date> table = loadTable(folder + "model-data.json");
    for (const JSONValue& model : *models->arrayValue()) {
        const JSONValue* directory = model["concreteModelDirAbsolutePath"];
        if (directory == nullptr || directory->stringValue() == nullptr) {
            continue;
        }
        const std::string& path = *directory->stringValue();
        record.listed.insert(path);
        for (const std::string& identifier : identifiers(model)) {
            const auto found = table.find(lowercased(identifier));
            if (found == table.end()) {
                continue;
            }
            // Several identifiers can lead to the same folder. The first match inserts its date,
            // and a further one replaces it only when it is later.
            const auto [at, inserted] = record.loaded.emplace(path, found->second);
            if (!inserted && found->second > at->second) {
                at->second = found->second;
            }
        }
    }
    return record;
}

} // namespace orvane
