/*
 * Checks the readers of three configuration formats: property lists in XML and binary form,
 * desktop entries, and systemd unit files. Each test writes small files into a temporary folder,
 * reads them back by path and compares the values. Files that are missing or unsuitable must give
 * an empty result, not an error or a hang.
 */
#include "Platform/DesktopEntry.hpp"
#include "Platform/PropertyList.hpp"
#include "Support/TemporaryFolder.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace orvane::platform {
namespace {

// Binary mode and a view that carries its own length let content with zero bytes reach the file
// unchanged.
void write(const std::string& path, std::string_view content) {
    std::ofstream(path, std::ios::binary) << content;
}

// Holds a string, an integer, an array and a boolean, so that each kind of value is read from both
// forms by the same checks.
constexpr std::string_view xmlPlist = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
  <key>CFBundleIdentifier</key><string>com.example.Xml</string>
  <key>Count</key><integer>3</integer>
  <key>List</key><array><string>a</string><string>b</string></array>
  <key>Flag</key><true/>
</dict></plist>)";

// The same dictionary written as a binary property list.
const std::string binaryPlist(
    "\x62\x70\x6c\x69\x73\x74\x30\x30\xd5\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x5f\x10\x12\x43"
    "\x46\x42\x75\x6e\x64\x6c\x65\x49\x64\x65\x6e\x74\x69\x66\x69\x65\x72\x5c\x43\x46\x42\x75\x6e"
    "\x64\x6c\x65\x4e\x61\x6d\x65\x55\x43\x6f\x75\x6e\x74\x54\x46\x6c\x61\x67\x54\x4c\x69\x73\x74"
    "\x5f\x10\x12\x63\x6f\x6d\x2e\x65\x78\x61\x6d\x70\x6c\x65\x2e\x42\x69\x6e\x61\x72\x79\x56\x42"
    "\x69\x6e\x61\x72\x79\x10\x03\x09\xa2\x0b\x0c\x51\x61\x51\x62\x08\x13\x28\x35\x3b\x40\x45\x5a"
    "\x61\x63\x64\x67\x69\x00\x00\x00\x00\x00\x00\x01\x01\x00\x00\x00\x00\x00\x00\x00\x0d\x00\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x6b",
    152);

TEST(PropertyList, ReadsXMLAndBinaryForms) {
    testing::TemporaryFolder folder;
    write(folder / "xml.plist", xmlPlist);
    write(folder / "binary.plist", binaryPlist);
    // The identifiers differ between the two files, so a result from the wrong one would be
    // noticed.
    for (const auto& [file, identifier] : {std::pair{"xml.plist", "com.example.Xml"},
                                           std::pair{"binary.plist", "com.example.Binary"}}) {
        SCOPED_TRACE(file);
        const auto plist = readPropertyList(folder / file);
        ASSERT_TRUE(plist);
        // A lookup gives a pointer that is null for an absent key, hence the check before it is
        // followed.
        ASSERT_NE((*plist)["CFBundleIdentifier"], nullptr);
        EXPECT_EQ(*(*plist)["CFBundleIdentifier"]->as<std::string>(), identifier);
        EXPECT_EQ(*(*plist)["Count"]->as<std::int64_t>(), 3);
        EXPECT_EQ(*(*plist)["Flag"]->as<bool>(), true);
        const auto* list = (*plist)["List"]->as<PropertyListValue::Array>();
        ASSERT_NE(list, nullptr);
        // Stops the test here if the size is wrong, as the next check indexes the second element.
        ASSERT_EQ(list->size(), 2u);
        EXPECT_EQ(*(*list)[1].as<std::string>(), "b");
        EXPECT_EQ((*plist)["Missing"], nullptr);
    }
}

// A name that promises a property list must not hang or exhaust the reader.
TEST(PropertyList, RefusesWhatIsNotASmallRegularFile) {
    testing::TemporaryFolder folder;
    // Opening a pipe for reading normally blocks until a writer appears, and none ever does here.
    ASSERT_EQ(::mkfifo((folder / "fifo.plist").c_str(), 0600), 0);
    write(folder / "real.plist", xmlPlist);
    // The target is a valid list, so a refusal can only come from the path being a link.
    std::filesystem::create_symlink(folder / "real.plist", folder / "link.plist");
    {
        // The inner block closes the stream, so the whole file is written out before it is read.
        std::ofstream huge(folder / "huge.plist", std::ios::binary);
        huge << xmlPlist;
        // Seeking past the end and writing one byte makes the file two bytes larger than the
        // limit, without writing all the content between.
        huge.seekp(static_cast<std::streamoff>(maximumPropertyListBytes) + 1);
        huge << ' ';
    }
    folder.makeFolder("folder.plist");
    write(folder / "text.plist", "not a property list at all");
    write(folder / "empty.plist", "");
    for (const char* name : {"fifo.plist", "link.plist", "huge.plist", "folder.plist", "text.plist",
                             "empty.plist", "missing.plist"}) {
        EXPECT_FALSE(readPropertyList(folder / name)) << name;
    }
    // The same content in a plain file is accepted, which shows that the refusals above are not
    // caused by the content of the link's target.
    EXPECT_TRUE(readPropertyList(folder / "real.plist"));
}

// The file holds decoys: a translated name and a second group that repeats Name and Exec. Neither
// may replace the values of the main group.
TEST(DesktopEntry, ReadsTheEntryGroupWithEscapesAndLocales) {
    testing::TemporaryFolder folder;
    write(folder / "app.desktop", "# comment\n"
                                  "[Desktop Entry]\n"
                                  "Type=Application\n"
                                  "Name=Text\\sEditor\n"
                                  "Name[de]=Texteditor\n"
                                  "Exec=\"/opt/My Editor/bin/editor\" %F\n"
                                  "NoDisplay=true\n"
                                  "X-Flatpak=org.example.Editor\n"
                                  "[Desktop Action new]\n"
                                  "Name=New Window\n"
                                  "Exec=other\n");
    const auto entry = readDesktopEntry(folder / "app.desktop");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->type, "Application");
    // The file contains a backslash and an "s", the format's escape for a space.
    EXPECT_EQ(entry->name, "Text Editor");
    // The command line stays as written, with its quotes and the %F field. Only execProgram takes
    // it apart, and the quotes keep the space inside the program's path.
    EXPECT_EQ(entry->exec, "\"/opt/My Editor/bin/editor\" %F");
    EXPECT_EQ(execProgram(*entry->exec), "/opt/My Editor/bin/editor");
    EXPECT_TRUE(entry->noDisplay);
    // The file has no Hidden key, and an absent flag reads as false.
    EXPECT_FALSE(entry->hidden);
    EXPECT_EQ(entry->flatpakID, "org.example.Editor");

    // Keys count only inside the [Desktop Entry] group. Neither a different group nor keys without
    // a group make an entry.
    write(folder / "nogroup.desktop", "[Other]\nName=x\n");
    write(folder / "broken.desktop", "Name=x\n");
    EXPECT_FALSE(readDesktopEntry(folder / "nogroup.desktop"));
    EXPECT_FALSE(readDesktopEntry(folder / "broken.desktop"));
    EXPECT_FALSE(execProgram(""));
}

// The same key under [Unit] and the commented line must both be left out, and the values come back
// in file order.
TEST(UnitFile, KeepsRepeatedKeysAndJoinsContinuedLines) {
    testing::TemporaryFolder folder;
    write(folder / "job.service", "[Unit]\n"
                                  "ExecStart=/not/this\n"
                                  "[Service]\n"
                                  "# ExecStart=/commented\n"
                                  "ExecStart=\n"
                                  "ExecStart = /usr/bin/tool \\\n"
                                  "    --flag\n");
    // The empty assignment is kept because in systemd it clears the commands listed before it. The
    // six spaces are the one before the backslash, one in place of the backslash and line break,
    // and the four that indent the next line.
    EXPECT_EQ(readUnitFileValues(folder / "job.service", "Service", "ExecStart"),
              (std::vector<std::string>{"", "/usr/bin/tool      --flag"}));
    // A missing file gives no list at all.
    EXPECT_FALSE(readUnitFileValues(folder / "missing.service", "Service", "ExecStart"));
}

} // namespace
} // namespace orvane::platform
