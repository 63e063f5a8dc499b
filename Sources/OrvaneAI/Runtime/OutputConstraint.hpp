#pragma once

#include <string>
#include <utility>
#include <variant>

namespace orvane {

// What shape a model's output must take: a GBNF grammar whose start rule is "root", nothing,
// or any one JSON object.
class OutputConstraint {
public:
    struct Grammar {
        std::string text;
        friend bool operator==(const Grammar&, const Grammar&) = default;
    };
    struct None {
        friend bool operator==(const None&, const None&) = default;
    };
    struct JSONObject {
        friend bool operator==(const JSONObject&, const JSONObject&) = default;
    };
    using Value = std::variant<Grammar, None, JSONObject>;

    static OutputConstraint grammar(std::string text) {
        return OutputConstraint(Grammar{std::move(text)});
    }
    static OutputConstraint none() { return OutputConstraint(None{}); }
    static OutputConstraint jsonObject() { return OutputConstraint(JSONObject{}); }

    const Value& value() const { return value_; }
    // The grammar text of the `grammar` case; null for the others.
    const std::string* grammarText() const {
        const auto* grammar = std::get_if<Grammar>(&value_);
        return grammar ? &grammar->text : nullptr;
    }
    bool isNone() const { return std::holds_alternative<None>(value_); }
    bool isJSONObject() const { return std::holds_alternative<JSONObject>(value_); }

    friend bool operator==(const OutputConstraint&, const OutputConstraint&) = default;

private:
    explicit OutputConstraint(Value value) : value_(std::move(value)) {}

    Value value_;
};

} // namespace orvane
