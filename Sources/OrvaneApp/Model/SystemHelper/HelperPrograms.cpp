/*
 * Lists the helper programs that a folder lacks as executable regular files.
 */
#include "OrvaneApp/Model/SystemHelper/HelperPrograms.hpp"

namespace orvane {

std::vector<std::string_view> missingHelperPrograms(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    constexpr auto anyExecute =
        fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    std::vector<std::string_view> missing;
    for (const std::string_view name : helperProgramNames) {
        std::error_code error;
        const auto status = fs::status(folder / name, error);
        // A failed lookup gives a status that is no regular file, so it counts as missing without
        // throwing; one execute bit of the three is enough.
        if (!fs::is_regular_file(status) ||
            (status.permissions() & anyExecute) == fs::perms::none) {
            missing.push_back(name);
        }
    }
    return missing;
}

} // namespace orvane
