#pragma once
// Renders of the archive windows on the screen model: the job window running and finished,
// and the window of a real fixture archive in each stage of its document.

#include <QSize>
#include <QWidget>
#include <memory>

namespace orvane::screens {

inline constexpr QSize archiveJobSize{520, 230};
inline constexpr QSize archiveWindowSize{820, 580};

enum class ArchiveJobState { running, finished };
enum class ArchiveWindowState { loading, ready, working, finished, extracted, failed };

std::unique_ptr<QWidget> buildArchiveJob(ArchiveJobState state);
std::unique_ptr<QWidget> buildArchiveWindow(ArchiveWindowState state);

} // namespace orvane::screens
