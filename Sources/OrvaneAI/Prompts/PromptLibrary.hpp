#pragma once

#include "OrvaneAI/Prompts/AssistantTask.hpp"
#include "OrvaneAI/Runtime/ChatMessage.hpp"
#include "OrvaneCore/Error.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// The texts sent to a language model: per task a system text, a user template with
// placeholders (a key between braces) and a token budget, and the categories a classifying
// model may answer with. Immutable; the only way to make one is from the file's bytes, so
// every task is always present.
class PromptLibrary {
public:
    struct TaskPrompt {
        std::string system;
        std::string userTemplate;
        std::int64_t maxTokens = 0;

        friend bool operator==(const TaskPrompt&, const TaskPrompt&) = default;
    };

    // The file lacks a task, or there is no file. what() is the error's plain form:
    // `missingTask("answer")` or `missingResource`.
    class LoadError : public Error {
    public:
        enum class Case { missingTask, missingResource };

        static LoadError missingTask(std::string task);
        static LoadError missingResource();

        Case errorCase() const { return case_; }
        const std::string& task() const { return task_; }

        friend bool operator==(const LoadError& lhs, const LoadError& rhs) {
            return lhs.case_ == rhs.case_ && lhs.task_ == rhs.task_;
        }

    private:
        LoadError(Case errorCase, std::string task);

        Case case_;
        std::string task_;
    };

    // The library of this build, read once from the embedded resource. A damaged resource
    // throws Error "OrvaneAI: bundled prompts.json is unreadable: " and the reason.
    static const PromptLibrary& bundled();

    // "prompts.json" in `folder`, or the embedded resource when no folder is given.
    // Throws LoadError missingResource when the folder has no such file, a read error as
    // std::system_error, and whatever fromData throws.
    static PromptLibrary load(const std::optional<std::filesystem::path>& folder = std::nullopt);

    // Decodes the file's JSON: "protocol_version" (integer), "tasks" (task name to an object
    // of "system", "user_template", "max_tokens"), "categories" (strings). Throws the JSON
    // error unchanged, or LoadError missingTask naming the first task missing in the order
    // plan, answer, classify.
    static PromptLibrary fromData(std::string_view data);

    std::int64_t protocolVersion() const { return protocolVersion_; }
    const std::map<AssistantTask, TaskPrompt>& tasks() const { return tasks_; }
    const std::vector<std::string>& categories() const { return categories_; }

    const TaskPrompt& prompt(AssistantTask task) const { return tasks_.at(task); }

    // The system message with the task's text, then the user message with the template's
    // placeholders replaced by `values`; unknown keys are kept as written.
    std::vector<ChatMessage>
    messages(AssistantTask task,
             const std::map<std::string, std::string, std::less<>>& values) const;

    // Left to right, each value inserted once and never scanned again.
    static std::string substitute(std::string_view userTemplate,
                                  const std::map<std::string, std::string, std::less<>>& values);

    friend bool operator==(const PromptLibrary&, const PromptLibrary&) = default;

private:
    PromptLibrary() = default;

    std::int64_t protocolVersion_ = 0;
    std::map<AssistantTask, TaskPrompt> tasks_;
    std::vector<std::string> categories_;
};

JSONValue toJSON(const PromptLibrary::TaskPrompt& prompt);
PromptLibrary::TaskPrompt fromJSON(const JSONValue& value,
                                   std::type_identity<PromptLibrary::TaskPrompt>);

} // namespace orvane
