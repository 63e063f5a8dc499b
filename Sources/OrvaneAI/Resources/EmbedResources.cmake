# Writes a C++ source that holds the assistant's JSON resources as byte arrays, so the
# binary needs no resource files at run time. "prompts.json" is required; a build that pins
# no model has no "pinned-model.json".
#   cmake -DRESOURCE_DIR=<folder> -DOUTPUT=<file.cpp> -P EmbedResources.cmake

# The body of a function that returns the file's bytes as a string_view of static storage.
function(embedded_body file variable)
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR byte_count "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x..,){16})" "\\1\n" bytes "${bytes}")
  set(${variable}
      "    static constexpr unsigned char bytes[] = {\n${bytes}0x00};\n    return std::string_view(reinterpret_cast<const char*>(bytes), ${byte_count});"
      PARENT_SCOPE)
endfunction()

if(NOT EXISTS "${RESOURCE_DIR}/prompts.json")
  message(FATAL_ERROR "The assistant's prompts.json is missing from ${RESOURCE_DIR}")
endif()
embedded_body("${RESOURCE_DIR}/prompts.json" prompts_body)

if(EXISTS "${RESOURCE_DIR}/pinned-model.json")
  embedded_body("${RESOURCE_DIR}/pinned-model.json" pinned_body)
else()
  set(pinned_body "    return std::nullopt;")
endif()

file(WRITE "${OUTPUT}.new" "// Generated from the JSON files of the assistant's resources; do not edit.
#include \"OrvaneAI/Resources/AIResources.hpp\"

namespace orvane::AIResources {

std::string_view prompts() {
${prompts_body}
}

std::optional<std::string_view> pinnedModel() {
${pinned_body}
}

} // namespace orvane::AIResources
")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
