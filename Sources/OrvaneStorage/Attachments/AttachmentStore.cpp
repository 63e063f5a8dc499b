/*
 * Builds the fixed list of attachment stores, each with the folders to walk for it on this system.
 * Folders known by their macOS place go through `here`, which swaps in their Linux places; account
 * folders whose names are not known beforehand are found by listing a parent with `glob` and a
 * name test. The Geary and Telegram Desktop roots are put together from the home folder by their
 * own helpers. The disk is only read, and no state is kept, so each call sees the folders as they
 * are then.
 */
#include "OrvaneStorage/Attachments/AttachmentStore.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneCore/Text/UTF8.hpp"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <unistd.h>

namespace orvane {

namespace {

using NameTest = std::function<bool(const std::string&)>;

// A folder given by its macOS place as it is here: its places, or itself where it has none.
std::vector<std::string> here(const platform::PlaceMap& places, const std::string& folder) {
    auto result = places.linuxPlaces(folder);
    // An empty answer must not drop the folder: the given path then stays as the one root, whether
    // or not it exists, so the caller gets at least one path back.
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
    // The error_code forms keep a missing folder from throwing. A failed step ends the loop, and
    // the names found before it are still returned.
    for (std::filesystem::directory_iterator entries(folder, error), end; !error && entries != end;
         entries.increment(error)) {
        const std::string name = entries->path().filename().native();
        if (test(name)) {
            result.push_back(PathUtil::join(folder, name));
        }
    }
    return result;
}

// Tells account folders from others by name: every character must be a Unicode number, so "4471"
// passes while "4471-old" fails at the hyphen. Digits of other scripts pass too.
bool isAllNumeric(const std::string& name) {
    // U8_NEXT yields a negative value for malformed bytes, so the name is checked first. An empty
    // name would get through the loop without one test and has to be refused here.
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

bool isFolder(const std::string& path) {
    struct stat status {};
    // lstat looks at the link itself, so a symbolic link to a folder does not pass as a folder.
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// A snap's data folder of the revision that runs, as its "current" link names it; the link
// itself is not a path to act through.
std::optional<std::string> currentRevision(const std::string& snapData) {
    char target[256];
    // readlink adds no terminating zero, so the string below is built from the returned length. It
    // gives -1 when "current" is missing or is no link, and then there is no revision.
    const ssize_t length =
        ::readlink(PathUtil::join(snapData, "current").c_str(), target, sizeof target - 1);
    if (length <= 0) {
        return std::nullopt;
    }
    const std::string named(target, static_cast<std::size_t>(length));
    // Keeps the last piece of the target, so "4593" and "/x/snap/app/4593" both give "4593".
    // Without a slash rfind returns npos, and adding 1 wraps to 0, which keeps the whole text.
    return PathUtil::join(snapData, named.substr(named.rfind('/') + 1));
}

// Telegram Desktop's media cache of each account ("user_data", "user_data#2", …) in its
// native, flatpak and snap forms, then the folder it downloads files to.
std::vector<std::string> telegramDesktopRoots(const platform::PlaceMap& places) {
    const std::string& home = places.home();
    std::vector<std::string> sessions{
        PathUtil::join(home, ".local/share/TelegramDesktop/tdata"),
        PathUtil::join(home, ".var/app/org.telegram.desktop/data/TelegramDesktop/tdata")};
    if (const auto revision = currentRevision(PathUtil::join(home, "snap/telegram-desktop"))) {
        sessions.push_back(PathUtil::join(*revision, ".local/share/TelegramDesktop/tdata"));
    }
    std::vector<std::string> roots;
    for (const std::string& session : sessions) {
        auto caches =
            glob(session, [](const std::string& name) { return name.starts_with("user_data"); });
        // Listing order is unspecified, so the caches are sorted to give the same roots each time.
        // The sort stays within one session folder, which keeps the native, flatpak, snap order.
        std::sort(caches.begin(), caches.end());
        roots.insert(roots.end(), caches.begin(), caches.end());
    }
    for (const std::string& downloads : here(places, PathUtil::join(home, "Downloads"))) {
        const std::string received = PathUtil::join(downloads, "Telegram Desktop");
        if (isFolder(received)) {
            roots.push_back(received);
        }
    }
    return roots;
}

// Geary's copies of the attachments of each account, also as a flatpak.
std::vector<std::string> gearyRoots(const std::string& home) {
    std::vector<std::string> roots;
    for (const char* store : {".local/share/geary", ".var/app/org.gnome.Geary/data/geary"}) {
        // Every name is let through, plain files too; the isFolder test on "attachments" below
        // drops what is no account.
        auto accounts = glob(PathUtil::join(home, store), [](const std::string&) { return true; });
        std::sort(accounts.begin(), accounts.end());
        for (const std::string& account : accounts) {
            const std::string attachments = PathUtil::join(account, "attachments");
            if (isFolder(attachments)) {
                roots.push_back(attachments);
            }
        }
    }
    return roots;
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
    // Viber keeps each account's folder here in a hidden folder of the home.
    const auto numbered = glob(PathUtil::join(home, ".ViberPC"), isAllNumeric);
    viber.insert(viber.end(), numbered.begin(), numbered.end());
    std::vector<std::string> telegram;
    for (const std::string& parent : at("Group Containers")) {
        // Matched by its ending, whatever text comes before it. The whole container becomes a
        // root, and the store's "media" component then narrows it to files inside such folders.
        const auto matching = glob(parent, [](const std::string& name) {
            return name.ends_with(".ru.keepcoder.Telegram");
        });
        telegram.insert(telegram.end(), matching.begin(), matching.end());
    }

    // The fields are set by position: id, title, app, roots, requiredComponent, note. Both
    // Telegram stores share one title and app, so tell them apart by id.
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
        // The stores of this system's own applications, whose folders have no macOS place.
        {"geary", "Geary attachments stored locally", "Geary", gearyRoots(home), std::nullopt,
         "attachments Geary saved from your mail; they stay in the messages on the mail server"},
        {"telegram-desktop", "Telegram media", "Telegram", telegramDesktopRoots(places),
         std::nullopt,
         "media cached and files downloaded from Telegram chats; they download again from "
         "Telegram when opened"},
    };
}

std::vector<AttachmentStore> AttachmentStore::all(const std::string& home) {
    return all(platform::PlaceMap::forHome(home));
}

} // namespace orvane
