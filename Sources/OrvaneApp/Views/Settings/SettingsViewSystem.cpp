// The Folder access, System helper and Data cards of the Settings screen, with the delete-all
// confirmation the Data card opens.

#include "OrvaneApp/Design/BusyLabel.hpp"
#include "OrvaneApp/Design/Card.hpp"
#include "OrvaneApp/Design/LayoutClearing.hpp"
#include "OrvaneApp/Design/StyledButton.hpp"
#include "OrvaneApp/Design/SymbolView.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Model/Quarantine/QuarantineModel.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Views/CancelByDefault.hpp"
#include "OrvaneApp/Views/QtText.hpp"
#include "OrvaneApp/Views/Revealer.hpp"
#include "OrvaneApp/Views/Settings/SettingsRows.hpp"
#include "OrvaneApp/Views/Settings/SettingsView.hpp"
#include "OrvaneApp/Views/Settings/SystemHelperRules.hpp"

#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>

namespace orvane {

using namespace design;
namespace Text = SettingsText;

namespace {

// A status row: the symbol, the status text, space, then what the caller adds.
QHBoxLayout* statusRow(QWidget* row) {
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    return layout;
}

} // namespace

void SettingsView::buildFolderAccess() {
    Card* card = addCard(Text::folderAccessTitle);
    auto* accessRow = new QWidget;
    auto* row = statusRow(accessRow);
    auto* symbol =
        new SymbolView(QStringLiteral("checkmark.seal.fill"), 16, Theme::good, QSize(20, 20));
    symbol->setObjectName(QStringLiteral("accessSymbol"));
    row->addWidget(symbol);
    auto* status =
        new TokenLabel(toQString(Text::folderAccessStatus), uiFont(13, QFont::Medium), Theme::ink);
    status->setObjectName(QStringLiteral("accessStatus"));
    row->addWidget(status);
    row->addStretch(1);
    card->content().addWidget(accessRow);
    card->content().addWidget(hint(toQString(Text::folderAccessNote)));
}

void SettingsView::buildSystemHelper() {
    Card* card = addCard(Text::helperTitle);
    helperRow_ = new QWidget;
    helperRow_->setObjectName(QStringLiteral("helperRow"));
    statusRow(helperRow_);
    card->content().addWidget(helperRow_);
    card->content().addWidget(hint(toQString(Text::helperNote)));
}

void SettingsView::buildData() {
    Card* card = addCard(Text::dataTitle);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* exportButton = new QuietButton(toQString(Text::exportDiagnostics));
    exportButton->setObjectName(QStringLiteral("exportDiagnostics"));
    connect(exportButton, &QAbstractButton::clicked, this, [this] {
        std::optional<std::string> chosen;
        if (chooseExportFile_) {
            chosen = chooseExportFile_();
        } else {
            const QString file =
                QFileDialog::getSaveFileName(this, toQString(Text::exportDiagnostics),
                                             QStringLiteral("Kestrin-diagnostics.json"));
            if (!file.isEmpty()) {
                chosen = file.toStdString();
            }
        }
        exportMessage_ = QString::fromStdString(model_.exportDiagnostics(
            chosen ? std::optional<std::filesystem::path>(*chosen) : std::nullopt));
        exportNote_->setText(*exportMessage_);
        exportNote_->show();
    });
    row->addWidget(exportButton);
    auto* reveal = new QuietButton(toQString(Text::revealData));
    reveal->setObjectName(QStringLiteral("revealData"));
    connect(reveal, &QAbstractButton::clicked, this, [this] {
        const std::string root = model_.paths().root.string();
        revealNote_->hide();
        // The file manager answers later, perhaps after the screen has gone.
        const auto told = [note = QPointer<TokenLabel>(revealNote_)](const std::string& sentence) {
            if (note) {
                note->setText(QString::fromStdString(sentence));
                note->show();
            }
        };
        (reveal_ ? reveal_ : fileManagerReveal())(root, told);
    });
    row->addWidget(reveal);
    row->addStretch(1);
    auto* deleteAll = new QuietButton(toQString(Text::deleteAll));
    deleteAll->setObjectName(QStringLiteral("deleteAll"));
    connect(deleteAll, &QAbstractButton::clicked, this, &SettingsView::confirmDeleteAll);
    row->addWidget(deleteAll);
    card->content().addLayout(row);
    exportNote_ = hint({});
    exportNote_->setObjectName(QStringLiteral("exportMessage"));
    exportNote_->hide();
    card->content().addWidget(exportNote_);
    revealNote_ = new TokenLabel({}, uiFont(12, QFont::Medium), Theme::warn);
    revealNote_->setObjectName(QStringLiteral("revealNote"));
    revealNote_->setWordWrap(true);
    revealNote_->hide();
    card->content().addWidget(revealNote_);
    card->content().addWidget(hint(toQString(Text::dataNote)));
}

QMessageBox* SettingsView::deleteConfirmation() const {
    return qobject_cast<QMessageBox*>(confirmDeleteAll_.data());
}

void SettingsView::confirmDeleteAll() {
    if (confirmDeleteAll_) {
        return;
    }
    auto* dialog = new QMessageBox(QMessageBox::Warning, toQString(Text::deleteTitle),
                                   toQString(Text::deleteTitle), QMessageBox::NoButton, this);
    dialog->setObjectName(QStringLiteral("deleteAllConfirmation"));
    dialog->setInformativeText(toQString(Text::deleteMessage));
    QPushButton* confirm =
        dialog->addButton(toQString(Text::deleteConfirm), QMessageBox::DestructiveRole);
    addCancelByDefault(*dialog, toQString(Text::cancel));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QMessageBox::buttonClicked, this, [this, confirm](QAbstractButton* clicked) {
        if (clicked == confirm) {
            model_.deleteAllLocalData();
        }
    });
    confirmDeleteAll_ = dialog;
    dialog->open();
}

// "Install…" and "Reinstall…" make the same call, so the administrator prompt reads the same.
void SettingsView::installHelper() {
    model_.quarantine().installSysHelper(false);
}

void SettingsView::removeHelper() {
    model_.quarantine().removeSysHelper();
}

void SettingsView::refreshSystem() {
    // The helper row is rebuilt: its symbol and its actions follow the model's state.
    const QuarantineModel& quarantine = model_.quarantine();
    const auto look =
        SystemHelperRules::row(quarantine.sysHelperInstalled(), quarantine.helperBusy());
    auto* layout = static_cast<QHBoxLayout*>(helperRow_->layout());
    design::clearLayout(*layout, design::RowWidgets::deleteLater);
    layout->addWidget(new SymbolView(QString::fromLatin1(look.symbol), 16,
                                     look.installed ? Theme::good : Theme::warn, QSize(20, 20)));
    auto* status = new TokenLabel(QString::fromStdString(Text::helperStatus(look.installed)),
                                  uiFont(13, QFont::Medium), Theme::ink);
    status->setObjectName(QStringLiteral("helperStatus"));
    layout->addWidget(status);
    layout->addStretch(1);
    switch (look.actions) {
    case SystemHelperRules::Actions::busy:
        layout->addWidget(new BusyLabel(toQString(Text::helperBusy)));
        break;
    case SystemHelperRules::Actions::reinstallOrRemove: {
        auto* reinstall = new QuietButton(toQString(Text::reinstall));
        reinstall->setObjectName(QStringLiteral("reinstallHelper"));
        connect(reinstall, &QAbstractButton::clicked, this, [this] { installHelper(); });
        layout->addWidget(reinstall);
        auto* remove = new QuietButton(toQString(Text::removeHelper));
        remove->setObjectName(QStringLiteral("removeHelper"));
        connect(remove, &QAbstractButton::clicked, this, [this] { removeHelper(); });
        layout->addWidget(remove);
        break;
    }
    case SystemHelperRules::Actions::install: {
        auto* install = new PrimaryButton(toQString(Text::install));
        install->setObjectName(QStringLiteral("installHelper"));
        connect(install, &QAbstractButton::clicked, this, [this] { installHelper(); });
        layout->addWidget(install);
        break;
    }
    }
}

} // namespace orvane
