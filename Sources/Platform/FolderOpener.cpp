/*
 * Launches the desktop's default folder application through GIO, handing it the folder as a file
 * URI. The deleters release each GLib object on every return path.
 */
#include "Platform/FolderOpener.hpp"

#include <gio/gio.h>
#include <memory>

namespace orvane::platform {

namespace {

struct ObjectRelease {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct TextRelease {
    void operator()(gchar* text) const { g_free(text); }
};
struct ErrorRelease {
    void operator()(GError* error) const { g_error_free(error); }
};

} // namespace

bool openFolderWithAssociatedApplication(const std::string& folder) {
    const std::unique_ptr<GAppInfo, ObjectRelease> application(
        g_app_info_get_default_for_type("inode/directory", FALSE));
    if (!application) {
        return false;
    }
    const std::unique_ptr<gchar, TextRelease> uri(
        g_filename_to_uri(folder.c_str(), nullptr, nullptr));
    if (!uri) {
        return false;
    }
    // A one-node list on the stack borrows the URI text, so neither needs a list free afterwards.
    GList uris{uri.get(), nullptr, nullptr};
    GError* failure = nullptr;
    const bool started = g_app_info_launch_uris(application.get(), &uris, nullptr, &failure);
    // GIO sets the error only on failure; on success the pointer stays null and the deleter is not
    // run.
    const std::unique_ptr<GError, ErrorRelease> owned(failure);
    return started;
}

} // namespace orvane::platform
