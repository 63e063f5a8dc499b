#pragma once
// What the archive, compress and delete buttons of one item show: each enabled or not with its
// tooltip, decided from the item's refusals and the running jobs; and the texts of the job
// banners.

#include <optional>
#include <string>

namespace orvane {

namespace FileActionText {
inline constexpr const char* archive = "Archive";
inline constexpr const char* compress = "Compress";
inline constexpr const char* remove = "Delete";
inline constexpr const char* details = "Details";
inline constexpr const char* archiveBusy =
    "Another archive is being written; this one can start after it.";
inline constexpr const char* archiveTip =
    "Packs it into a .zrk archive next to it, as small as the system can make it, checks every "
    "file against the archive, then removes the original. Open the archive to extract all or "
    "part of it.";
inline constexpr const char* compressBusy = "Another compression is running.";
inline constexpr const char* compressTip =
    "Packs it with the system's own compression. It stays where it is and opens as before; "
    "only the space it takes shrinks.";
inline constexpr const char* deleteTip =
    "Moves it to the quarantine; you can put it back from there.";
inline constexpr const char* showArchive = "Show the archive in the file manager";
} // namespace FileActionText

struct FileActionButtonState {
    bool enabled = true;
    std::string tooltip;

    friend bool operator==(const FileActionButtonState&, const FileActionButtonState&) = default;
};

// The row shows nothing when every action is refused.
bool showsFileActions(const std::optional<std::string>& archiveRefusal,
                      const std::optional<std::string>& compressRefusal,
                      const std::optional<std::string>& deleteRefusal);
// A refusal disables its button and is its tooltip; a running job of the same kind disables it
// with the job's sentence. A running job never disables "Delete".
FileActionButtonState archiveButton(const std::optional<std::string>& refusal, bool archiving);
FileActionButtonState compressButton(const std::optional<std::string>& refusal, bool compressing);
FileActionButtonState deleteButton(const std::optional<std::string>& refusal);

} // namespace orvane
