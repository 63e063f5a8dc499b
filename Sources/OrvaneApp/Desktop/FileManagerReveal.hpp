#pragma once
// Shows a file or folder selected in the user's file manager, through the freedesktop file
// manager service ("org.freedesktop.FileManager1" on the session bus). Without that service
// the folder holding the item opens instead. Nothing here blocks the GUI thread.

#include <QDBusConnection>
#include <string>

namespace orvane {

class FileManagerReveal {
public:
    static constexpr const char* service = "org.freedesktop.FileManager1";
    static constexpr const char* path = "/org/freedesktop/FileManager1";

    // On the session bus.
    FileManagerReveal();
    explicit FileManagerReveal(QDBusConnection connection);

    // Asks for `item` (an absolute path) to be shown selected; falls back to opening its folder
    // when the service does not answer.
    void reveal(const std::string& item) const;

private:
    QDBusConnection connection_;
};

} // namespace orvane
