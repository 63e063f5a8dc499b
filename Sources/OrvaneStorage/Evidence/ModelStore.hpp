#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// A folder where a local-model application keeps downloaded models.
struct ModelStore {
    std::string path;
    // The folder level below the store at which one entry is one model (1: each child;
    // 2: each grandchild, below one level of publisher folders). At least 1.
    int depth = 1;
    // The application's name, as written in titles.
    std::string app;

    friend bool operator==(const ModelStore&, const ModelStore&) = default;

    // The stores of LM Studio, Hugging Face, GPT4All and llama.cpp under `home`, in a fixed
    // order, each as its folders here (a folder that came up earlier is not repeated).
    static std::vector<ModelStore> all(std::string_view home);

    // The title of one model folder: "Hugging Face model acme/tiny-llm" for
    // "models--acme--tiny-llm" (likewise "datasets--" and "spaces--"), otherwise the
    // application, " model " and the name.
    static std::string title(std::string_view name, std::string_view app);
};

} // namespace orvane
