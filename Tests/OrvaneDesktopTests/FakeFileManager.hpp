#pragma once
// A file manager of our own on a test bus: it takes the freedesktop file manager's name and
// keeps the items of every ShowItems call. Told to hold its answers, it never replies, as a
// file manager that hangs.

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>
#include <QStringList>
#include <vector>

namespace orvane::testing {

class FakeFileManager final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    // Connects to the bus at `address` and takes the service's name; `registered()` says
    // whether both worked.
    explicit FakeFileManager(const QString& address, bool holdAnswers = false);
    ~FakeFileManager() override;
    FakeFileManager(const FakeFileManager&) = delete;
    FakeFileManager& operator=(const FakeFileManager&) = delete;

    bool registered() const { return registered_; }
    // Gives up the service's name, as a file manager that quits.
    void leave();
    // The items of each ShowItems call, in order.
    const std::vector<QStringList>& shown() const { return shown_; }

public slots:
    void ShowItems(const QStringList& uris, const QString& startupId);

private:
    QDBusConnection connection_;
    bool holdAnswers_;
    bool registered_ = false;
    std::vector<QStringList> shown_;
};

} // namespace orvane::testing
