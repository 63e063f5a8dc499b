#pragma once
// The one owner of the archive windows: one window per archive file, showing its contents for
// browsing and extraction, and one window for the archive job started from outside the main
// window. Opening an archive that has a window brings that window forward. Every archive
// window keeps its place and size under one settings key, "zrk-archive".

#include "OrvaneApp/Views/Revealer.hpp"

#include <QObject>
#include <QPointer>
#include <functional>
#include <map>
#include <string>
#include <vector>

class QWidget;

namespace orvane {

class AppModel;

class ArchiveWindows : public QObject {
    Q_OBJECT

public:
    static constexpr const char* geometryKey = "zrk-archive";

    // `reveal` shows one file selected in the file manager; an archive's window tells its
    // failure in its own notice, the job window as the failed outcome on Home.
    ArchiveWindows(AppModel& model, RevealWith reveal, QObject* parent = nullptr);
    ~ArchiveWindows() override;

    // Opens the window of the archive at `path` (made absolute and normal), or brings its
    // window forward.
    void open(const std::string& path);
    // Archives `paths` in one job and shows the job window, which says why when the request
    // was refused. True when the job started.
    bool archive(const std::vector<std::string>& paths);

    // The open archive windows by normal path, and the job window (null when closed).
    std::vector<QWidget*> windows() const;
    QWidget* window(const std::string& path) const;
    QWidget* jobWindow() const { return job_; }

private:
    bool eventFilter(QObject* watched, QEvent* event) override;

    AppModel& model_;
    RevealWith reveal_;
    std::map<std::string, QPointer<QWidget>> windows_;
    QPointer<QWidget> job_;
};

} // namespace orvane
