/*
 * Keeps at most one window per archive in windows_, keyed by the absolute, normal form of its
 * path, and one job window in job_. open() builds a document, its view and a host window and
 * stores the window; eventFilter() saves the geometry and takes the entry out again when that
 * window gets its close event. Both kinds of window delete themselves once closed, so they are
 * held through QPointer, which turns null by itself and is tested before a window is raised or
 * closed.
 */
#include "OrvaneApp/Views/Archive/ArchiveWindows.hpp"

#include "OrvaneApp/Model/Jobs/ArchiveDocument.hpp"
#include "OrvaneApp/Model/Jobs/JobsModel.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Views/Archive/ArchiveJobView.hpp"
#include "OrvaneApp/Views/Archive/ArchiveWindowView.hpp"
#include "OrvaneCore/Paths/PathUtil.hpp"

#include <QCloseEvent>
#include <QDir>
#include <QSettings>
#include <QVBoxLayout>
#include <QWidget>
#include <filesystem>

namespace orvane {

namespace {

// A top-level window holding `content`, deleted when closed.
QWidget* hostWindow(QWidget* content, const QString& title) {
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(title);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    content->setParent(window);
    layout->addWidget(content);
    return window;
}

// Different spellings of one path must give the same key, or an archive would get a second window.
// With /home/a as the current directory, "x/../b.zip" and "/home/a/b.zip" both have the lexical
// form "/home/a/b.zip". That form is also the key when PathUtil::normalize yields no value.
std::string normalPath(const std::string& path) {
    const std::string absolute =
        path.starts_with('/') ? path : PathUtil::join(QDir::currentPath().toStdString(), path);
    // "." and ".." are resolved by the text alone, as the file manager's standard form does.
    const std::string lexical = std::filesystem::path(absolute).lexically_normal().string();
    return PathUtil::normalize(lexical).value_or(lexical);
}

} // namespace

ArchiveWindows::ArchiveWindows(AppModel& model, RevealWith reveal, QObject* parent)
    : QObject(parent), model_(model), reveal_(std::move(reveal)) {}

// The host windows have no parent, so nothing else deletes those still open. Deleting a widget
// sends it no close event, so eventFilter() does not erase from the map while this loop walks it.
ArchiveWindows::~ArchiveWindows() {
    for (auto& [path, window] : windows_) {
        delete window.data();
    }
    delete job_.data();
}

void ArchiveWindows::open(const std::string& path) {
    const std::string key = normalPath(path);
    if (const auto found = windows_.find(key); found != windows_.end() && found->second) {
        found->second->raise();
        found->second->activateWindow();
        return;
    }
    auto* document = new ArchiveDocument(key, &model_);
    auto* view = new ArchiveWindowView(
        *document, model_.removalPolicy().home(),
        [this, key] {
            if (const auto found = windows_.find(key); found != windows_.end() && found->second) {
                found->second->close();
            }
        },
        [reveal = reveal_,
         document = QPointer<ArchiveDocument>(document)](const std::string& path) {
            // If the sentence arrives after the window has closed, the document is gone with it;
            // the QPointer is then null and the sentence is dropped.
            reveal(path, [document](const std::string& sentence) {
                if (document) {
                    document->setNotice(sentence);
                }
            });
        });
    // Closing the window now deletes the document along with the view. Qt deletes children only
    // after the view's own destructor has run, so the view's reference to the document holds until
    // then.
    document->setParent(view);
    auto* window = hostWindow(view, QString::fromStdString(PathUtil::lastComponent(key)));
    window->setObjectName(QStringLiteral("archiveWindow"));
    window->resize(820, 580);
    const QSettings settings;
    const QByteArray geometry = settings.value(QString::fromLatin1(geometryKey)).toByteArray();
    if (!geometry.isEmpty()) {
        window->restoreGeometry(geometry);
    }
    window->installEventFilter(this);
    windows_[key] = window;
    window->show();
    window->raise();
    window->activateWindow();
}

bool ArchiveWindows::archive(const std::vector<std::string>& paths) {
    if (paths.empty()) {
        return false;
    }
    // A job starts only where none ran; every refusal leaves the model's job as it was.
    auto& jobs = model_.jobs();
    const bool wasWorking = jobs.archiveJob().working;
    jobs.archive(paths, ActionArea::archiveWindow);
    const bool started = !wasWorking && jobs.archiveJob().working;
    if (!job_) {
        auto* view = new ArchiveJobView(
            jobs,
            [this] {
                if (job_) {
                    job_->close();
                }
            },
            reveal_);
        job_ = hostWindow(view, QStringLiteral("Archive"));
        job_->setObjectName(QStringLiteral("archiveJobWindow"));
        job_->setFixedSize(520, 230);
    }
    job_->show();
    job_->raise();
    job_->activateWindow();
    return started;
}

std::vector<QWidget*> ArchiveWindows::windows() const {
    std::vector<QWidget*> open;
    for (const auto& [path, window] : windows_) {
        if (window) {
            open.push_back(window);
        }
    }
    return open;
}

QWidget* ArchiveWindows::window(const std::string& path) const {
    const auto found = windows_.find(normalPath(path));
    return found == windows_.end() ? nullptr : found->second.data();
}

bool ArchiveWindows::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Close) {
        for (auto it = windows_.begin(); it != windows_.end(); ++it) {
            if (it->second == watched) {
                QSettings().setValue(QString::fromLatin1(geometryKey), it->second->saveGeometry());
                // The entry goes at the close event because WA_DeleteOnClose deletes the widget
                // only later, from the event loop. An open() of the same archive in between builds
                // a new window instead of raising the closing one. The erase invalidates the
                // iterator, so the loop must end here.
                windows_.erase(it);
                break;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace orvane
