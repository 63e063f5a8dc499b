/*
 * Loads prompts from JSON and turns a task and a set of values into chat messages. The embedded
 * resource and a folder's file both end in fromData, which refuses data without a prompt for each
 * task; later lookups by task rely on that. The system text goes out as it stands, and only the
 * user template has its placeholders filled.
 */
#include "OrvaneAI/Prompts/PromptLibrary.hpp"

#include "OrvaneAI/Resources/AIResources.hpp"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>
#include <utility>

namespace orvane {

// The base class is initialised first, so `task` is read for the message before it is moved into
// task_.
PromptLibrary::LoadError::LoadError(Case errorCase, std::string task)
    : Error(errorCase == Case::missingTask ? "missingTask(\"" + task + "\")" : "missingResource"),
      case_(errorCase), task_(std::move(task)) {}

PromptLibrary::LoadError PromptLibrary::LoadError::missingTask(std::string task) {
    return LoadError(Case::missingTask, std::move(task));
}

PromptLibrary::LoadError PromptLibrary::LoadError::missingResource() {
    return LoadError(Case::missingResource, {});
}

JSONValue toJSON(const PromptLibrary::TaskPrompt& prompt) {
    return JSONValue::object({{"system", prompt.system},
                              {"user_template", prompt.userTemplate},
                              {"max_tokens", prompt.maxTokens}});
}

PromptLibrary::TaskPrompt fromJSON(const JSONValue& value,
                                   std::type_identity<PromptLibrary::TaskPrompt>) {
    // The values are matched to the fields by position. The first two are both strings, so
    // swapping them would compile without complaint.
    return PromptLibrary::TaskPrompt{value.requiredMember<std::string>("system"),
                                     value.requiredMember<std::string>("user_template"),
                                     value.requiredMember<std::int64_t>("max_tokens")};
}

const PromptLibrary& PromptLibrary::bundled() {
    // If loading throws, the static stays uninitialised and the next call tries again; after a
    // success the same object is returned.
    static const PromptLibrary library = [] {
        try {
            return load();
        } catch (const std::exception& error) {
            throw Error(std::string("OrvaneAI: bundled prompts.json is unreadable: ") +
                        error.what());
        }
    }();
    return library;
}

PromptLibrary PromptLibrary::load(const std::optional<std::filesystem::path>& folder) {
    if (!folder) {
        return fromData(AIResources::prompts());
    }
    const auto file = *folder / "prompts.json";
    // With an error code the query returns false instead of throwing, so a path that cannot be
    // examined counts as a missing resource.
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(file, ignored)) {
        throw LoadError::missingResource();
    }
    std::ifstream stream(file, std::ios::binary);
    std::ostringstream contents;
    contents << stream.rdbuf();
    if (!stream || !contents) {
        // A failed stream need not set errno, and code 0 would mean success, hence the fallback to
        // EIO.
        throw std::system_error(errno != 0 ? errno : EIO, std::generic_category(),
                                "Cannot read " + file.string());
    }
    return fromData(contents.str());
}

PromptLibrary PromptLibrary::fromData(std::string_view data) {
    const JSONValue file = JSONValue::parse(data);
    const auto protocolVersion = file.requiredMember<std::int64_t>("protocol_version");
    const auto tasks = file.requiredMember<std::map<std::string, TaskPrompt>>("tasks");
    auto categories = file.requiredMember<std::vector<std::string>>("categories");

    PromptLibrary library;
    // Going through the known tasks, not the file's entries, finds the missing ones and leaves
    // entries with other names behind.
    for (const auto task : allAssistantTasks) {
        const auto found = tasks.find(std::string(rawValue(task)));
        if (found == tasks.end()) {
            throw LoadError::missingTask(std::string(rawValue(task)));
        }
        library.tasks_.emplace(task, found->second);
    }
    library.protocolVersion_ = protocolVersion;
    library.categories_ = std::move(categories);
    return library;
}

std::vector<ChatMessage>
PromptLibrary::messages(AssistantTask task,
                        const std::map<std::string, std::string, std::less<>>& values) const {
    const TaskPrompt& taskPrompt = prompt(task);
    return {ChatMessage{ChatMessage::Role::system, taskPrompt.system},
            ChatMessage{ChatMessage::Role::user, substitute(taskPrompt.userTemplate, values)}};
}

std::string
PromptLibrary::substitute(std::string_view userTemplate,
                          const std::map<std::string, std::string, std::less<>>& values) {
    std::string output;
    std::string_view rest = userTemplate;
    while (true) {
        const auto open = rest.find('{');
        if (open == std::string_view::npos) {
            output += rest;
            return output;
        }
        output += rest.substr(0, open);
        rest.remove_prefix(open + 1);
        const auto close = rest.find('}');
        if (close != std::string_view::npos) {
            // The key runs to the nearest closing brace, and the map's std::less<> allows the
            // lookup without building a string. With b set to "1", "{a {b}" first tries the key "a
            // {b", finds nothing and keeps the brace, then replaces {b}, giving "{a 1".
            const auto value = values.find(rest.substr(0, close));
            if (value != values.end()) {
                // The value goes to the output and not back into `rest`, so braces inside it are
                // not treated as placeholders.
                output += value->second;
                rest.remove_prefix(close + 1);
                continue;
            }
        }
        // No value: the brace is ordinary text and the scan goes on just after it.
        output += '{';
    }
}

} // namespace orvane
