/*
 * Names the tasks that have prompts and converts them to and from text and JSON, with one table as
 * the source of the spelling.
 */
#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Text/EnumText.hpp"

#include <optional>
#include <string_view>
#include <type_traits>

namespace orvane {

// The tasks the prompt library holds prompts for, in the order they are looked up.
enum class AssistantTask {
    plan,
    answer,
    classify,
};

// These texts are also the keys looked up under "tasks" in prompts.json, so renaming one here
// means renaming it there.
inline constexpr EnumText::Table<AssistantTask, 3> assistantTaskTexts{{
    {AssistantTask::plan, "plan"},
    {AssistantTask::answer, "answer"},
    {AssistantTask::classify, "classify"},
}};

// PromptLibrary::fromData walks this list, which makes a prompt for each case mandatory.
inline constexpr auto allAssistantTasks = EnumText::cases(assistantTaskTexts);

constexpr std::string_view rawValue(AssistantTask task) {
    return EnumText::text(assistantTaskTexts, task);
}

constexpr std::optional<AssistantTask> assistantTask(std::string_view text) {
    return EnumText::find(assistantTaskTexts, text);
}

inline JSONValue toJSON(AssistantTask task) {
    return JSONValue(rawValue(task));
}

inline AssistantTask fromJSON(const JSONValue& value, std::type_identity<AssistantTask>) {
    return EnumText::decode(assistantTaskTexts, value, "assistant task");
}

} // namespace orvane
