#include "OrvaneCLI/UsageText.hpp"

namespace orvane::cli {

// Printed unchanged; the gaps are runs of spaces that align the descriptions.
const std::string_view usageText =
    R"usage(kestrin — Kestrin from a terminal or over SSH (JSON on standard output)
  status                                       system overview, scan state, quarantine size, CPU limits
  scan [quick|home]                            read-only storage scan into Kestrin's index
  cleanup list [--model <file.gguf>] [--recommended|--offered|--all] [--limit N] [--no-duplicates]
  cleanup apply --ids <id,id,…> --confirm      move the named items to the quarantine (also: --recommended --confirm)
  remove <path>… --confirm                     move a named file or folder to the quarantine
  quarantine list | restore <id>… | empty --confirm
  archive <path>… --confirm                    pack into <name>.zrk next to it, check every file, then remove the original
  archive list <file.zrk>                      what is inside (read from the table of contents)
  archive extract <file.zrk> [<path>…] [--replace|--keep] --confirm   everything (deletes the archive) or the named paths
  cpu-limit list | set <app> <percent> | remove <app> | run
  system-data                                  what the system collects outside the home folder (run with sudo to see every account)
  history <metric> [hours]                     recorded history with trend: cpu-temp, cpu, memory, swap, power, battery, thermal-state, …
  uninstall --restore-quarantine|--delete-quarantine [--confirm]   remove everything Kestrin put on this computer (plan only without --confirm)

development and benchmarks
  capabilities | snapshot [s] | overhead [s] | charge | model-download <dir> | selftest <model.gguf>)usage";

} // namespace orvane::cli
