#pragma once
// Renders of the Disk screen on the screen model: before the first scan, while a scan runs,
// the scanned disk with its space card and the folder browser's treemap, and the category
// sheet and item detail sheet over their fixtures.

#include <QSize>
#include <QWidget>
#include <memory>

namespace orvane::screens {

inline constexpr QSize diskSize{1300, 1500};
inline constexpr QSize categorySheetSize{860, 660};
inline constexpr QSize detailSheetSize{580, 720};

std::unique_ptr<QWidget> buildDiskNotScanned();
std::unique_ptr<QWidget> buildDiskScanning();
std::unique_ptr<QWidget> buildDiskBrowser();
std::unique_ptr<QWidget> buildCategorySheet();
std::unique_ptr<QWidget> buildItemDetailSheet();
// The browser and the sheet with a 170-character file name deep in a folder.
std::unique_ptr<QWidget> buildDiskBrowserLongNames();
// The browser inside a folder of 60 characters, with a row whose removal was refused because a
// running program uses it.
std::unique_ptr<QWidget> buildDiskLongFolder();
// Scrolls a shown Disk screen to its folder browser, as a person does to reach it.
void scrollToFolders(QWidget& root);
// The browser while every screen has an outcome of its own: Disk shows only its own.
std::unique_ptr<QWidget> buildDiskAmongOtherOutcomes();
std::unique_ptr<QWidget> buildCategorySheetLongNames();

} // namespace orvane::screens
