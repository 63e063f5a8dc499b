/*
 * Feeds InstalledPackageNames the two kinds of text it learns from, package status records and
 * package file lists, and asks contains() for names that must and must not be known. Each test
 * starts with an empty set, so what it finds comes from its own text.
 */
#include "OrvaneStorage/Inventory/InstalledPackageNames.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

// Only installed packages name something; a removed one with its settings kept does not.
TEST(InstalledPackageNames, InstalledPackagesAreKnownByTheirNameAlsoWithoutHyphens) {
    InstalledPackageNames names;
    // The last word of Status decides, so a held package counts and a half-installed one does not.
    // Carriage returns are tolerated. Names are stored in lower case but looked up as given: Held
    // is found as held, not as Held.
    names.addInstalledPackages("Package: telegram-desktop\nStatus: install ok installed\n\n"
                               "Package: Held\r\nStatus: hold ok installed\r\n\r\n"
                               "Package: slack-desktop\nStatus: deinstall ok config-files\n\n"
                               "Package: half\nStatus: install reinstreq half-installed\n");
    for (const char* known : {"telegram-desktop", "telegramdesktop", "held"}) {
        EXPECT_TRUE(names.contains(known)) << known;
    }
    for (const char* unknown : {"slack-desktop", "slack", "half", "telegram", "Held"}) {
        EXPECT_FALSE(names.contains(unknown)) << unknown;
    }
}

// A file list gives the programs it installs and the folders it puts programs in, nothing
// else it lists.
TEST(InstalledPackageNames, AFileListGivesItsProgramsAndTheirFolders) {
    InstalledPackageNames names;
    // /opt/google/chrome/chrome gives google and chrome, and /usr/bin/Code gives code. Only direct
    // children of a program folder count, so /usr/bin/nested/inner gives nothing. The last line
    // has no newline on purpose of the case: a text may end without one.
    names.addPrograms("/.\n/usr\n/usr/bin\n/usr/bin/Code\n/usr/sbin/vboxd\n/usr/games/sgt-net\n"
                      "/bin/busybox\n/sbin/mkfs.zz\n/usr/local/bin/tool\n"
                      "/opt/google/chrome/chrome\n/opt/google/chrome/locales/en-US.pak\n/opt/zoom\n"
                      "/usr/lib/thunderbird/thunderbird\n/usr/lib/thunderbird/libxul.so\n"
                      "/usr/lib/x86_64-linux-gnu/libz.so.1\n/usr/share/doc/README\n"
                      "/usr/bin/nested/inner\n/etc/app.conf");
    for (const char* known : {"code", "vboxd", "sgt-net", "sgtnet", "busybox", "mkfs.zz", "tool",
                              "google", "chrome", "zoom", "thunderbird"}) {
        EXPECT_TRUE(names.contains(known)) << known;
    }
    for (const char* unknown :
         {"usr", "bin", "locales", "en-us.pak", "libxul.so", "x86_64-linux-gnu", "libz.so.1",
          "readme", "doc", "nested", "inner", "app.conf", "etc", ".", ""}) {
        EXPECT_FALSE(names.contains(unknown)) << unknown;
    }
}

} // namespace
} // namespace orvane
