/*
 * Turns a fixed table of home-relative macOS folders into the model stores present under one home,
 * and words a title for an entry found in such a store. Table order is kept while the list is
 * built, so placedHere receives the stores in that order.
 */
#include "OrvaneStorage/Evidence/ModelStore.hpp"

#include "OrvaneStorage/Evidence/Internal/PlacedHere.hpp"

namespace orvane {

std::vector<ModelStore> ModelStore::all(std::string_view home) {
    const std::tuple<const char*, int, const char*> table[] = {
        {"~/.lmstudio/models", 2, "LM Studio"},
        {"~/.cache/lm-studio/models", 2, "LM Studio"},
        {"~/.cache/huggingface/hub", 1, "Hugging Face"},
        {"~/Library/Application Support/nomic.ai/GPT4All", 1, "GPT4All"},
        {"~/.cache/gpt4all", 1, "GPT4All"},
        {"~/.cache/llama.cpp", 1, "llama.cpp"},
        {"~/Library/Caches/llama.cpp", 1, "llama.cpp"},
    };
    std::vector<ModelStore> stores;
    for (const auto& [path, depth, app] : table) {
        // The leading "~" stands for the home folder.
        stores.push_back({std::string(home) + (path + 1), depth, app});
    }
    return placedHere(stores, platform::PlaceMap::forHome(home));
}

std::string ModelStore::title(std::string_view name, std::string_view app) {
    for (const std::string_view kind : {"model", "dataset", "space"}) {
        const std::string prefix = std::string(kind) + "s--";
        if (!name.starts_with(prefix)) {
            continue;
        }
        std::string rest;
        const std::string_view tail = name.substr(prefix.size());
        // The scan runs from the left and uses up both dashes of a pair, while a single dash
        // stays: "acme--tiny-llm" gives "acme/tiny-llm", and "a---b" gives "a/-b".
        for (std::size_t i = 0; i < tail.size(); ++i) {
            if (tail.compare(i, 2, "--") == 0) {
                rest += '/';
                ++i;
            } else {
                rest += tail[i];
            }
        }
        return std::string(app) + " " + std::string(kind) + " " + rest;
    }
    return std::string(app) + " model " + std::string(name);
}

} // namespace orvane
