#pragma once

#include <optional>
#include <string>
#include <string_view>

// What an item's name alone tells the model: whether it is shaped like an application
// identifier, what kind of file its extension names, and its letters-and-digits form for
// comparing names. Stateless; the tables are built once, safely under concurrent first use.
namespace orvane::NameShapes {

// Whether the whole of `name` is a letter, then letters, digits or hyphens, then at least
// two dot-separated parts of letters, digits, hyphens or underscores (com.acme.editor).
bool isBundleIDShaped(std::string_view name);

// The kind written for a lower-case file extension ("dmg" gives "disk image", "gguf"
// "model weights"), or none for an extension the table does not list.
std::optional<std::string> fileKind(std::string_view lowerCaseExtension);

// The lower-cased extension of a file name: the text after its last ".", none when the
// name has no "." after its first character or ends in ".".
std::optional<std::string> lowerCaseExtension(std::string_view name);

// `text` lower-cased, keeping only its letters and numbers in order ("Visual Studio Code!"
// gives "visualstudiocode").
std::string alnum(std::string_view text);

} // namespace orvane::NameShapes
