#include "OrvaneStorage/Evidence/ApplicationLastUsed.hpp"

#include <filesystem>
#include <optional>
#include <sys/stat.h>

namespace orvane {

namespace {

// The executables whose access times tell when the application last ran.
std::vector<std::string> executables(const InstalledApp& app) {
    std::vector<std::string> paths;
    if (app.path.ends_with(".desktop")) {
        for (const BundleComponent& component : app.components) {
            if (component.path != app.path) {
                paths.push_back(component.path);
            }
        }
        return paths;
    }
    std::error_code error;
    std::filesystem::directory_iterator entries(app.path + "/Contents/MacOS", error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        paths.push_back(entries->path().string());
    }
    return paths;
}

} // namespace

std::map<std::string, Date> applicationLastUsed(const std::vector<InstalledApp>& apps) {
    std::map<std::string, Date> lastUsed;
    for (const InstalledApp& app : apps) {
        std::optional<Date> latest;
        for (const std::string& path : executables(app)) {
            struct stat status {};
            if (::stat(path.c_str(), &status) != 0) {
                continue;
            }
            const Date accessed(static_cast<double>(status.st_atim.tv_sec));
            if (!latest || accessed > *latest) {
                latest = accessed;
            }
        }
        if (latest) {
            lastUsed.insert_or_assign(app.path, *latest);
        }
    }
    return lastUsed;
}

} // namespace orvane
