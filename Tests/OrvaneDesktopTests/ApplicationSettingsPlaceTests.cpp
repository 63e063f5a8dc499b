/*
 * Checks which settings file the application ends up with when an earlier one exists in another
 * folder. Each test points QSettings at a temporary folder, writes files there by path, calls
 * useApplicationSettingsPlace() and then reads through a default QSettings, which finds its file
 * by the process's organization and application names.
 */
#include "OrvaneApp/Desktop/ApplicationSettingsPlace.hpp"
#include "Support/TemporaryFolder.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <gtest/gtest.h>

namespace orvane {
namespace {

// The settings of a configuration folder made for the case; the process's names come back.
class ApplicationSettingsPlaceTest : public ::testing::Test {
protected:
    // The members are initialised before this body, so the folder exists and the process's names
    // are already saved.
    ApplicationSettingsPlaceTest() {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config);
    }
    ~ApplicationSettingsPlaceTest() override {
        QCoreApplication::setOrganizationName(organization);
        QCoreApplication::setApplicationName(application);
    }

    void writeEarlierFile(const QString& appearance) const {
        QDir().mkpath(earlierFolder);
        // QSettings writes its file at the latest when it is destroyed, so the file is on disk
        // once this method returns.
        QSettings earlier(earlierFolder + "/Kestrin.conf", QSettings::NativeFormat);
        earlier.setValue("appearance", appearance);
    }

    testing::TemporaryFolder folder;
    const QString config = QString::fromStdString(folder.path().string());
    const QString earlierFolder = config + "/Unknown Organization";
    const QString organization = QCoreApplication::organizationName();
    const QString application = QCoreApplication::applicationName();
};

TEST_F(ApplicationSettingsPlaceTest, AnEarlierFileMovesIntoTheApplicationsOwnFolder) {
    writeEarlierFile("dark");
    useApplicationSettingsPlace();
    const QSettings settings;
    EXPECT_EQ(settings.fileName(), config + "/Kestrin/Kestrin.conf");
    EXPECT_EQ(settings.status(), QSettings::NoError);
    EXPECT_EQ(settings.value("appearance").toString(), "dark");
    // The emptied folder has to go too, not just the file in it.
    EXPECT_FALSE(QFile::exists(earlierFolder));
}

TEST_F(ApplicationSettingsPlaceTest, AFileInPlaceIsKeptAndTheEarlierOneLeftAlone) {
    writeEarlierFile("dark");
    QDir().mkpath(config + "/Kestrin");
    // The temporary is destroyed at the end of the statement, which puts "light" on disk before
    // the call below looks for it.
    QSettings(config + "/Kestrin/Kestrin.conf", QSettings::NativeFormat)
        .setValue("appearance", "light");
    useApplicationSettingsPlace();
    EXPECT_EQ(QSettings().value("appearance").toString(), "light");
    EXPECT_TRUE(QFile::exists(earlierFolder + "/Kestrin.conf"));
}

} // namespace
} // namespace orvane
