#pragma once
// Shows a file or folder selected in the user's file manager, through the freedesktop file
// manager service ("org.freedesktop.FileManager1" on the session bus). Without that service
// the folder holding the item opens in the application associated with folders, where there
// is one; when there is none, whoever asked is told so. A generic opener would accept the
// request and fail later, where nobody can tell the user.

#include <QDBusConnection>
#include <functional>
#include <string>

namespace orvane {

class FileManagerReveal {
public:
    static constexpr const char* service = "org.freedesktop.FileManager1";
    static constexpr const char* path = "/org/freedesktop/FileManager1";

    // Hears the sentence that says the item could not be shown.
    using Told = std::function<void(const std::string&)>;
    // Opens a folder; false when nothing could open it.
    using FolderOpener = std::function<bool(const std::string& folder)>;

    // On the session bus.
    explicit FileManagerReveal(Told told = {});
    // `openFolder` is the desktop's application for folders unless another is given.
    explicit FileManagerReveal(QDBusConnection connection, Told told = {},
                               FolderOpener openFolder = {});

    // Asks for `item` (an absolute path) to be shown selected; falls back to opening its folder
    // when the service does not answer, and tells `told` when that fails too.
    void reveal(const std::string& item) const;

    // "“report.pdf” could not be shown: no file manager is set up."
    static std::string notShown(const std::string& item);

private:
    QDBusConnection connection_;
    Told told_;
    FolderOpener openFolder_;
};

} // namespace orvane
