/*
 * Shows which capabilities the hardware report lists for this computer. The whole body is thrown
 * away and built again each time the facts model announces new capabilities, so no row is updated
 * in place. Without a report the body holds a spinner and a line of text; with one it holds a card
 * of rows and a closing note. The outer column stays, and only body_ inside it is replaced.
 */
#include "OrvaneApp/Views/Onboarding/ThisComputerStep.hpp"

#include "OrvaneApp/Design/Card.hpp"
#include "OrvaneApp/Design/Spinner.hpp"
#include "OrvaneApp/Design/SymbolView.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Model/SystemFacts/CapabilityTitle.hpp"
#include "OrvaneApp/Model/SystemFacts/SystemFactsModel.hpp"
#include "OrvaneApp/Views/Onboarding/OnboardingBlocks.hpp"
#include "OrvaneApp/Views/QtText.hpp"

#include <QHBoxLayout>
#include <QSysInfo>
#include <QVBoxLayout>

namespace orvane {

using namespace design;
namespace Text = OnboardingText;

namespace {

// Lays out a level symbol on the left with the title and optional detail beside it. The object
// name set here is what rows() searches for, so the two must stay the same.
QWidget* capabilityRow(const Capability& capability) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("capabilityRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(10);
    const auto look = Text::levelLook(capability.level);
    // The look's texts are passed with their lengths, so they need no terminating zero.
    auto* symbol = new SymbolView(
        QString::fromLatin1(look.symbol.data(), static_cast<qsizetype>(look.symbol.size())), 14,
        OnboardingBlocks::toneColour(look.tone), QSize(18, 18));
    symbol->setObjectName(QStringLiteral("levelSymbol"));
    // The symbol is a picture, so the level is given in words for screen readers.
    symbol->setAccessibleName(
        QString::fromUtf8(look.spoken.data(), static_cast<qsizetype>(look.spoken.size())));
    layout->addWidget(symbol, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    const auto title = capabilityTitle(capability.id);
    texts->addWidget(new TokenLabel(toQString(title), uiFont(12, QFont::Medium), Theme::ink));
    // An empty detail adds no label, which keeps the row from having a blank second line.
    if (!capability.detail.empty()) {
        auto* detail = new TokenLabel(QString::fromStdString(capability.detail), uiFont(11),
                                      Theme::inkSecondary);
        detail->setObjectName(QStringLiteral("capabilityDetail"));
        detail->setWordWrap(true);
        texts->addWidget(detail);
    }
    layout->addLayout(texts, 1);
    return row;
}

} // namespace

ThisComputerStep::ThisComputerStep(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model), column_(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("thisComputerStep"));
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(20);
    connect(&model_.systemFacts(), &SystemFactsModel::capabilitiesDidChange, this,
            &ThisComputerStep::rebuild);
    // Called directly as well as by the signal, since a report may have arrived before this step
    // was opened and no further signal need follow.
    rebuild();
}

// The search goes through all descendants by object name. No row exists until a report is in, so
// the list is empty before that.
QList<QWidget*> ThisComputerStep::rows() const {
    return findChildren<QWidget*>(QStringLiteral("capabilityRow"));
}

void ThisComputerStep::rebuild() {
    // On the first call body_ is null and the delete does nothing. Later it removes the old body
    // with all its children, and Qt takes it out of column_ as well. text_ pointed into that body,
    // so it must be set again below.
    delete body_;
    body_ = new QWidget(this);
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);
    const auto& report = model_.systemFacts().capabilities();
    // Stays empty while there is no report, so the heading falls back to the host name or to "this
    // computer".
    std::optional<std::string> hardwareModel;
    if (report) {
        hardwareModel = report->hardware.model;
    }
    QWidget* heading = OnboardingBlocks::heading(
        Text::thisComputerTitle, QString::fromStdString(Text::thisComputerText(
                                     hardwareModel, QSysInfo::machineHostName().toStdString())));
    // Takes the second label of the heading, the one below the title. value() gives null instead
    // of failing if the heading has fewer than two labels.
    text_ = heading->findChildren<TokenLabel*>().value(1);
    column->addWidget(heading);
    // A missing report is not the same as an empty one: a report with no capabilities still gives
    // the card and the note, just without rows.
    if (!report) {
        auto* checking = new QWidget;
        checking->setObjectName(QStringLiteral("checkingHardware"));
        auto* row = new QHBoxLayout(checking);
        row->setContentsMargins(0, 0, 0, 0);
        auto* spinner = new Spinner(16);
        row->addWidget(spinner);
        row->addWidget(new TokenLabel(QString::fromUtf8(Text::checkingHardware), uiFont(12),
                                      Theme::inkSecondary));
        row->addStretch(1);
        column->addWidget(checking);
    } else {
        Card* card = OnboardingBlocks::card();
        card->content().setSpacing(6);
        for (const auto& capability : report->capabilities) {
            card->content().addWidget(capabilityRow(capability));
        }
        column->addWidget(card);
        auto* note = new TokenLabel(QString::fromUtf8(Text::capabilitiesNote), uiFont(11),
                                    Theme::inkTertiary);
        note->setWordWrap(true);
        column->addWidget(note);
    }
    column_->addWidget(body_);
}

} // namespace orvane
