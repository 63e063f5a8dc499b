/*
 * Reads one launch-job file, in any of three formats, into a single record of label, program and
 * associated identifiers, so callers need not know which format they hold. `read` branches on the
 * format its caller passes and never works it out from the path; `formatOfPlace` can supply it
 * from the folder. A file that cannot be parsed gives no record at all, while a parsed file that
 * names no program still gives one with `program` absent.
 */
#include "OrvaneStorage/Inventory/LaunchJobFile.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"
#include "Platform/DesktopEntry.hpp"
#include "Platform/PropertyList.hpp"

namespace orvane {

namespace {

// A missing key and a value of another kind both come back as nothing, so callers can chain
// fallbacks without telling the two apart.
std::optional<std::string> text(const platform::PropertyListValue& dictionary, const char* key) {
    if (const auto* value = dictionary[key]) {
        if (const auto* content = value->as<std::string>()) {
            return *content;
        }
    }
    return std::nullopt;
}

// A list of texts, or nothing when the value is another kind or holds anything but text.
std::optional<std::vector<std::string>> texts(const platform::PropertyListValue* value) {
    const auto* elements =
        value != nullptr ? value->as<platform::PropertyListValue::Array>() : nullptr;
    if (elements == nullptr) {
        return std::nullopt;
    }
    std::vector<std::string> result;
    for (const auto& element : *elements) {
        const auto* content = element.as<std::string>();
        if (content == nullptr) {
            return std::nullopt;
        }
        result.push_back(*content);
    }
    return result;
}

// Cuts at the last dot only: "/x/com.a.b.plist" gives "com.a.b". Without a dot, `rfind` returns
// npos and `substr` keeps the whole name.
std::string withoutExtension(const std::string& path) {
    const std::string name = PathUtil::lastComponent(path);
    return name.substr(0, name.rfind('.'));
}

std::optional<LaunchJobFile> readPropertyList(const std::string& path) {
    const auto plist = platform::readPropertyList(path);
    if (!plist || plist->as<platform::PropertyListValue::Dictionary>() == nullptr) {
        return std::nullopt;
    }
    LaunchJobFile job;
    job.label = text(*plist, "Label").value_or(withoutExtension(path));
    job.program = text(*plist, "Program");
    if (!job.program) {
        // "ProgramArguments" counts only when all its elements are text: one number among them
        // makes `texts` return nothing, and the job then has no program.
        if (const auto arguments = texts((*plist)["ProgramArguments"]);
            arguments && !arguments->empty()) {
            job.program = arguments->front();
        }
    }
    // The list is tried before the single text. If neither kind fits, the identifiers stay empty
    // and the job is still returned.
    if (const auto list = texts((*plist)["AssociatedBundleIdentifiers"])) {
        job.associatedIdentifiers = *list;
    } else if (const auto single = text(*plist, "AssociatedBundleIdentifiers")) {
        job.associatedIdentifiers = {*single};
    }
    return job;
}

// ExecStart's first word, without systemd's prefixes ("-", "@", "+", "!", ":").
std::optional<std::string> unitProgram(const std::string& execStart) {
    const auto program = platform::execProgram(execStart);
    if (!program) {
        return std::nullopt;
    }
    // Several prefixes may stand together: "-@/usr/bin/foo" becomes "/usr/bin/foo". A word made of
    // prefixes alone names no program.
    const auto start = program->find_first_not_of("-@+!:");
    if (start == std::string::npos) {
        return std::nullopt;
    }
    return program->substr(start);
}

} // namespace

// The slashes on both sides are part of the test: "/etc/systemd/system" matches, but a folder
// ending in "/systemd" does not.
LaunchJobFile::Format LaunchJobFile::formatOfPlace(std::string_view folder) {
    return folder.find("/systemd/") != std::string_view::npos ? Format::systemdUnit
                                                              : Format::autostartEntry;
}

std::string_view LaunchJobFile::suffix(Format format) {
    switch (format) {
    case Format::propertyList:
        return ".plist";
    case Format::systemdUnit:
        return ".service";
    case Format::autostartEntry:
        return ".desktop";
    }
    // Reached only by a value outside the enumeration.
    return ".plist";
}

std::optional<LaunchJobFile> LaunchJobFile::read(const std::string& path, Format format) {
    if (format == Format::propertyList) {
        return readPropertyList(path);
    }
    LaunchJobFile job;
    job.label = withoutExtension(path);
    if (format == Format::systemdUnit) {
        const auto values = platform::readUnitFileValues(path, "Service", "ExecStart");
        if (!values) {
            return std::nullopt;
        }
        for (const auto& value : *values) {
            // The first non-empty value decides, even when no program can be taken from it; later
            // values are then not tried.
            if (!value.empty()) {
                job.program = unitProgram(value);
                break;
            }
        }
        return job;
    }
    const auto entry = platform::readDesktopEntry(path);
    if (!entry) {
        return std::nullopt;
    }
    job.program = entry->exec ? platform::execProgram(*entry->exec) : std::nullopt;
    return job;
}

} // namespace orvane
