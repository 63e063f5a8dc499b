// The Updates and About cards of the Settings screen, and the uninstall sheet About opens.

#include "OrvaneApp/Design/Card.hpp"
#include "OrvaneApp/Design/Disclosure.hpp"
#include "OrvaneApp/Design/KeyValueRow.hpp"
#include "OrvaneApp/Design/StyledButton.hpp"
#include "OrvaneApp/Design/SymbolView.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Model/Live/LiveModel.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Model/SystemFacts/CapabilityTitle.hpp"
#include "OrvaneApp/Model/SystemFacts/SystemFactsModel.hpp"
#include "OrvaneApp/Model/Updates/AppUpdater.hpp"
#include "OrvaneApp/Views/QtText.hpp"
#include "OrvaneApp/Views/Settings/SettingsRows.hpp"
#include "OrvaneApp/Views/Settings/SettingsView.hpp"
#include "OrvaneApp/Views/Settings/UninstallSheet.hpp"
#include "OrvaneCore/Application/Brand.hpp"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

namespace orvane {

using namespace design;
namespace Text = SettingsText;

namespace {

// The application's version: the short version, with the build when there is one.
std::string applicationVersion() {
    const QString version = QCoreApplication::applicationVersion();
    return Text::appVersion(version.isEmpty() ? std::nullopt
                                              : std::optional<std::string>(version.toStdString()),
                            std::nullopt);
}

QWidget* capabilityCell(const Capability& capability) {
    auto* cell = new QWidget;
    cell->setObjectName(QStringLiteral("capabilityCell"));
    auto* row = new QHBoxLayout(cell);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    const auto look = Text::aboutLevelLook(capability.level);
    row->addWidget(new SymbolView(QString::fromLatin1(look.symbol), 13,
                                  look.warn   ? Theme::warn
                                  : look.good ? Theme::good
                                              : Theme::inkTertiary,
                                  QSize(16, 16)),
                   0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    const auto title = capabilityTitle(capability.id);
    const QString titleText = toQString(title);
    texts->addWidget(new TokenLabel(titleText, uiFont(12, QFont::Medium), Theme::ink));
    auto* detail =
        new TokenLabel(QString::fromStdString(capability.detail), uiFont(11), Theme::inkSecondary);
    detail->setWordWrap(true);
    texts->addWidget(detail);
    row->addLayout(texts, 1);
    cell->setAccessibleName(titleText + QStringLiteral(", ") +
                            QString::fromStdString(capability.detail));
    return cell;
}

// The notices file installed with the build: beside the program, or in share/kestrin of its
// installation; none when neither exists.
std::optional<QString> thirdPartyNoticesFile() {
    const QDir programs(QCoreApplication::applicationDirPath());
    for (const QString& candidate :
         {programs.filePath(QStringLiteral("third-party-notices.txt")),
          programs.filePath(QStringLiteral("../share/kestrin/third-party-notices.txt"))}) {
        if (QFileInfo(candidate).isFile()) {
            return QFileInfo(candidate).canonicalFilePath();
        }
    }
    return std::nullopt;
}

std::string fileText(const QString& path) {
    QFile file(path);
    constexpr qint64 noticesLimit = 256 * 1024;
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.read(noticesLimit).toStdString();
}

} // namespace

void SettingsView::buildUpdates() {
    Card* card = addCard(Text::updatesTitle);
    card->setProperty("identity", QStringLiteral("settings-updates"));
    // This system brings its updates through its packages: there is no update controller, so
    // the card says so and touches nothing of the updater.
    if (!updater_ || !updater_->controller()) {
        auto* line =
            new TokenLabel(toQString(Text::noUpdateController), uiFont(11), Theme::inkTertiary);
        line->setObjectName(QStringLiteral("noUpdateController"));
        card->content().addWidget(line);
        return;
    }
    auto* row = new QHBoxLayout;
    row->addWidget(
        new TokenLabel(QStringLiteral("Version ") + QString::fromStdString(applicationVersion()),
                       uiFont(13, QFont::Medium), Theme::ink));
    row->addStretch(1);
    auto* check = new QuietButton(QStringLiteral("Check for updates…"));
    check->setObjectName(QStringLiteral("checkForUpdates"));
    check->setEnabled(updater_->canCheck());
    connect(updater_, &AppUpdater::canCheckDidChange, check,
            [check, this] { check->setEnabled(updater_->canCheck()); });
    connect(check, &QAbstractButton::clicked, this,
            [this] { updater_->controller()->checkForUpdates(); });
    row->addWidget(check);
    card->content().addLayout(row);
}

void SettingsView::buildAbout() {
    Card* card = addCard(Text::aboutTitle);
    auto& content = card->content();
    auto* header = new QHBoxLayout;
    header->setSpacing(14);
    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull()) {
        constexpr int iconSide = 44;
        auto* picture = new QLabel;
        picture->setObjectName(QStringLiteral("aboutIcon"));
        picture->setFixedSize(iconSide, iconSide);
        picture->setPixmap(icon.pixmap(QSize(iconSide, iconSide), devicePixelRatioF()));
        header->addWidget(picture);
    }
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    names->addWidget(new TokenLabel(
        QString::fromUtf8(Brand::name.data(), static_cast<qsizetype>(Brand::name.size())),
        uiFont(15, QFont::DemiBold), Theme::ink));
    auto* version =
        new TokenLabel(QStringLiteral("Version ") + QString::fromStdString(applicationVersion()),
                       uiFont(12), Theme::inkSecondary);
    version->setObjectName(QStringLiteral("aboutVersion"));
    names->addWidget(version);
    header->addLayout(names);
    header->addStretch(1);
    const auto notices = thirdPartyNoticesFile();
    if (notices) {
        auto* open = new QuietButton(toQString(Text::thirdPartyNotices));
        open->setObjectName(QStringLiteral("thirdPartyNotices"));
        connect(open, &QAbstractButton::clicked, this,
                [path = *notices] { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); });
        header->addWidget(open);
    }
    auto* uninstall = new QuietButton(toQString(Text::uninstall));
    uninstall->setObjectName(QStringLiteral("uninstallKestrin"));
    connect(uninstall, &QAbstractButton::clicked, this, &SettingsView::openUninstall);
    header->addWidget(uninstall);
    content.addLayout(header);
    content.addWidget(hint(toQString(Text::uninstallNote)));
    if (notices) {
        const std::string libraries =
            Text::builtWithLine(Text::noticeLibraries(fileText(*notices)));
        if (!libraries.empty()) {
            auto* line = hint(QString::fromStdString(libraries));
            line->setObjectName(QStringLiteral("builtWith"));
            content.addWidget(line);
        }
    }
    auto* rule = new QWidget;
    rule->setFixedHeight(1);
    rule->setAutoFillBackground(false);
    content.addWidget(rule);

    auto* overhead = new QHBoxLayout;
    overhead->setSpacing(28);
    auto* uses = new KeyValueRow(toQString(Text::usesNowKey), {});
    auto* measuring = new KeyValueRow(toQString(Text::measuringKey), {});
    usesNow_ = uses->valueLabel();
    measuring_ = measuring->valueLabel();
    usesNow_->setObjectName(QStringLiteral("usesNow"));
    measuring_->setObjectName(QStringLiteral("measuringTakes"));
    overhead->addWidget(uses);
    overhead->addWidget(measuring);
    content.addLayout(overhead);

    auto* capabilities =
        new Disclosure(toQString(Text::capabilitiesTitle), [this](QWidget* parent) {
            auto* grid = new QWidget(parent);
            auto* layout = new QGridLayout(grid);
            layout->setContentsMargins(0, 4, 0, 0);
            layout->setHorizontalSpacing(20);
            layout->setVerticalSpacing(8);
            if (const auto& report = model_.systemFacts().capabilities()) {
                int index = 0;
                for (const auto& capability : report->capabilities) {
                    layout->addWidget(capabilityCell(capability), index / 2, index % 2);
                    ++index;
                }
            }
            return grid;
        });
    capabilities->setObjectName(QStringLiteral("capabilities"));
    content.addWidget(capabilities);
}

void SettingsView::refreshAbout() {
    const auto& overhead = model_.live().snapshot().overhead;
    usesNow_->setText(
        QString::fromStdString(Text::usesNow(overhead.cpuPercent, overhead.residentBytes)));
    measuring_->setText(
        QString::fromStdString(Text::measuringTakes(overhead.lastSampleMilliseconds)));
}

UninstallSheet* SettingsView::uninstallSheet() const {
    return qobject_cast<UninstallSheet*>(uninstall_.data());
}

void SettingsView::openUninstall() {
    if (uninstall_) {
        return;
    }
    auto* sheet = new UninstallSheet(model_, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    uninstall_ = sheet;
    sheet->open();
}

} // namespace orvane
