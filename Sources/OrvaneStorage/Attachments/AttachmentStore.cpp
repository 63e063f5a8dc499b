#include "OrvaneStorage/Attachments/AttachmentStore.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneCore/Text/UTF8.hpp"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace orvane {

namespace {

using NameTest = std::function<bool(const std::string&)>;

// A folder given by its macOS place as it is here: its places, or itself where it has none.
std::vector<std::string> here(const platform::PlaceMap& places, const std::string& folder) {
    auto result = places.linuxPlaces(folder);
    if (result.empty()) {
        result.push_back(folder);
    }
    return result;
}

// The entries directly inside `folder` whose names pass `test`, in listing order; nothing
// when it cannot be listed.
std::vector<std::string> glob(const std::string& folder, const NameTest& test) {
    std::vector<std::string> result;
    std::error_code error;
    for (std::filesystem::directory_iterator entries(folder, error), end; !error && entries != end;
         entries.increment(error)) {
        const std::string name = entries->path().filename().native();
        if (test(name)) {
            result.push_back(PathUtil::join(folder, name));
        }
    }
    return result;
}

bool isAllNumeric(const std::string& name) {
    if (!isValidUTF8(name) || name.empty()) {
        return false;
    }
    std::int32_t at = 0;
    const auto length = static_cast<std::int32_t>(name.size());
    while (at < length) {
        UChar32 scalar = 0;
        U8_NEXT(name.data(), at, length, scalar);
        const auto type = u_charType(scalar);
        if (type != U_DECIMAL_DIGIT_NUMBER && type != U_LETTER_NUMBER && type != U_OTHER_NUMBER) {
            return false;
        }
    }
    return true;
}

} // namespace

std::vector<AttachmentStore> AttachmentStore::all(const platform::PlaceMap& places) {
    const std::string& home = places.home();
    const std::string library = PathUtil::join(home, "Library");
    const auto at = [&](std::string_view relative) {
        return here(places, PathUtil::join(library, relative));
    };

    std::vector<std::string> viber = here(places, PathUtil::join(home, "Documents/ViberDownloads"));
    for (const std::string& parent : at("Application Support/ViberPC")) {
        const auto numbered = glob(parent, isAllNumeric);
        viber.insert(viber.end(), numbered.begin(), numbered.end());
    }
    std::vector<std::string> telegram;
    for (const std::string& parent : at("Group Containers")) {
        const auto matching = glob(parent, [](const std::string& name) {
            return name.ends_with(".ru.keepcoder.Telegram");
        });
        telegram.insert(telegram.end(), matching.begin(), matching.end());
    }

    return {
        {"messages", "Messages attachments", "Messages", at("Messages/Attachments"), std::nullopt,
         "photos, videos and files sent or received in Messages; old conversations show a "
         "placeholder without them"},
        {"mail", "Mail attachments stored locally", "Mail", at("Mail"), "Attachments",
         "attachments Mail downloaded; they stay on the mail server and download again when "
         "opened"},
        {"mail-downloads", "Attachments opened from Mail", "Mail",
         at("Containers/com.apple.mail/Data/Library/Mail Downloads"), std::nullopt,
         "copies made when an attachment was opened; the originals stay in the messages"},
        {"viber", "Viber downloads and media", "Viber", std::move(viber), std::nullopt,
         "files and media received in Viber; chats keep the message but the file has to be sent "
         "again"},
        {"whatsapp", "WhatsApp media", "WhatsApp",
         at("Group Containers/group.net.whatsapp.WhatsApp.shared/Message/Media"), std::nullopt,
         "photos, videos and files from WhatsApp chats; they may no longer be downloadable"},
        {"telegram", "Telegram media", "Telegram", std::move(telegram), "media",
         "media cached from Telegram chats; it downloads again from Telegram when opened"},
        {"signal", "Signal attachments", "Signal",
         at("Application Support/Signal/attachments.noindex"), std::nullopt,
         "attachments of Signal chats; they exist only on your devices"},
    };
}

std::vector<AttachmentStore> AttachmentStore::all(const std::string& home) {
    return all(platform::PlaceMap::forHome(home));
}

} // namespace orvane
