#pragma once

#include <glib.h>

namespace orvane::platform {

// Deleters that hand GLib's objects back to GLib, for std::unique_ptr.
struct KeyFileFree {
    void operator()(GKeyFile* file) const noexcept { g_key_file_free(file); }
};
struct GFree {
    void operator()(gchar* text) const noexcept { g_free(text); }
};
struct ErrorFree {
    void operator()(GError* error) const noexcept { g_error_free(error); }
};

} // namespace orvane::platform
