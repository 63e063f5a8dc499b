#pragma once
// Shows a file or folder selected in the user's file manager, through the freedesktop file
// manager service ("org.freedesktop.FileManager1" on the session bus). Without that service
// the folder holding the item opens instead; when nothing can open it either, whoever asked
// is told so. Nothing here blocks the GUI thread.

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

    // On the session bus.
    explicit FileManagerReveal(Told told = {});
    explicit FileManagerReveal(QDBusConnection connection, Told told = {});

    // Asks for `item` (an absolute path) to be shown selected; falls back to opening its folder
    // when the service does not answer, and tells `told` when that fails too.
    void reveal(const std::string& item) const;

    // "“report.pdf” could not be shown: no file manager is set up."
    static std::string notShown(const std::string& item);

private:
    QDBusConnection connection_;
    Told told_;
};

} // namespace orvane
