#pragma once

#include "OrvaneCLI/Arguments.hpp"

// The development commands that work a language model directly. Each reads its operands by
// position from `rest` (the arguments after the command word), prints plain lines or one JSON
// document on standard output and answers the process's exit status: 2 after its usage line,
// 1 when the operation failed. An error of a service they call ends them with status 1 and its
// description on standard error; nothing escapes.
namespace orvane::cli {

// rawgen <model> <messages.json> [classify|none]: one generation, its text printed.
int rawgen(const Arguments& rest);
// model-download <directory>: the build's pinned model, fetched and checked.
int modelDownload(const Arguments& rest);
// model-install <file.gguf>: a model file the user has, installed into the data folder.
int modelInstall(const Arguments& rest);
// selftest <model.gguf>: the assistant's self-test report of a model file.
int selftest(const Arguments& rest);

} // namespace orvane::cli
