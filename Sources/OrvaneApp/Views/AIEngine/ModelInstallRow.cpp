/*
 * Draws the local model row by throwing away one child widget and building a fresh one from the
 * assistant state each time that state changes. The state chooses at most one middle part, which
 * is either a notice made in place or a widget from one of the three builder methods. The buttons
 * leave the row itself alone: they call the assistant model, and its change signal leads back to
 * the rebuild. The container is therefore the only widget pointer kept between rebuilds, and
 * anything a user did inside the old one is lost with it.
 */
#include "OrvaneApp/Views/AIEngine/ModelInstallRow.hpp"

#include "OrvaneApp/Design/LinkButton.hpp"
#include "OrvaneApp/Design/NoticeView.hpp"
#include "OrvaneApp/Design/ProgressBar.hpp"
#include "OrvaneApp/Design/Spinner.hpp"
#include "OrvaneApp/Design/StyledButton.hpp"
#include "OrvaneApp/Design/SymbolView.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Model/Assistant/AssistantModel.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Views/AIEngine/ModelInstallRowText.hpp"
#include "OrvaneApp/Views/QtText.hpp"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace orvane {

using namespace design;
namespace Text = ModelInstallRowText;

// The outer layout stays for the row's lifetime and only its content is replaced. The first build
// is called directly because the signal tells of later changes, not of the state already there.
// With this as the connection's context, the connection ends with the row.
ModelInstallRow::ModelInstallRow(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("modelInstallRow"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(&model_.assistant(), &AssistantModel::stateDidChange, this, &ModelInstallRow::rebuild);
    rebuild();
}

// Runs in three steps: retire the old body, stack the notice, the middle part and the last message
// in a new one, then put that into the outer layout. It takes no argument and compares nothing
// with the earlier state, so it can be called at any time on the GUI thread.
void ModelInstallRow::rebuild() {
    // Null only on the first call, from the constructor.
    if (body_) {
        // Deleted later: a click of the old row may be what changed the state.
        body_->hide();
        // Until the event loop deletes it, the old body is still a child of the row and still in
        // its layout. Being hidden it takes no room there, so the old and new bodies are not seen
        // one above the other; its deletion then takes it out of the layout.
        body_->deleteLater();
    }
    body_ = new QWidget(this);
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    const AssistantState& assistant = model_.assistant().state();

    // This notice is added to the middle part and does not replace it: a build without the runtime
    // can still show the download block, with both of its actions disabled.
    if (!assistant.runtimeLinked) {
        auto* notice = new NoticeView({NoticeKind::unsupported,
                                       toQString(Text::runtimeTitle),
                                       toQString(Text::runtimeMessage),
                                       {},
                                       {},
                                       {}});
        notice->setObjectName(QStringLiteral("runtimeNotice"));
        column->addWidget(notice);
    }

    const auto& state = assistant.modelState;
    QWidget* middle = nullptr;
    // Telling the chooser whether a pinned model is known keeps the download part from being
    // chosen without one, which is what lets downloadBlock dereference it unchecked.
    switch (Text::part(state, assistant.pinned.has_value())) {
    case Text::Part::none:
        break;
    case Text::Part::download:
        middle = downloadBlock();
        break;
    case Text::Part::noModelNotice:
        middle = new NoticeView({NoticeKind::info,
                                 toQString(Text::noModelTitle),
                                 toQString(Text::noModelMessage),
                                 {},
                                 {},
                                 {}});
        break;
    case Text::Part::progress:
        middle = progressLine();
        break;
    // The braces are needed because this case declares variables that later case labels would
    // otherwise jump over.
    case Text::Part::verifying: {
        middle = new QWidget;
        auto* row = new QHBoxLayout(middle);
        row->setContentsMargins(0, 0, 0, 0);
        auto* spinner = new Spinner(16);
        row->addWidget(spinner);
        row->addWidget(new TokenLabel(toQString(Text::verifying), uiFont(12), Theme::ink));
        row->addStretch(1);
        break;
    }
    case Text::Part::installed:
        middle = installedLine();
        break;
    // The state's text is the message here, and the button starts the same download as the one in
    // downloadBlock.
    case Text::Part::failed:
        middle = new NoticeView({NoticeKind::warning,
                                 toQString(Text::failedTitle),
                                 toQString(state.text),
                                 toQString(Text::tryAgain),
                                 [this] { model_.assistant().downloadModel(); },
                                 {}});
        break;
    case Text::Part::incompatible:
        middle = new NoticeView({NoticeKind::unsupported,
                                 toQString(Text::incompatibleTitle),
                                 toQString(state.text),
                                 {},
                                 {},
                                 {}});
        break;
    }
    // Null only when no part was chosen. The part was made without a parent, and adding it to the
    // column hands it to the body, so it is deleted with the body. The shared object name finds
    // the middle part whichever one it is.
    if (middle) {
        middle->setObjectName(QStringLiteral("modelPart"));
        column->addWidget(middle);
    }

    // Independent of the middle part, so an outcome can stand below any part, or alone when there
    // is none.
    if (assistant.modelMessage) {
        auto* message =
            new TokenLabel(toQString(*assistant.modelMessage), uiFont(11), Theme::inkSecondary);
        message->setObjectName(QStringLiteral("modelMessage"));
        message->setWordWrap(true);
        column->addWidget(message);
    }
    // Added once it is complete. Joining the layout is also what makes a child created after the
    // row came on screen appear, without a call to show.
    layout()->addWidget(body_);
}

// Needs a pinned model in the state, so call it only for the download part. It returns a widget
// without a parent, which the caller must put into a layout.
QWidget* ModelInstallRow::downloadBlock() {
    const PinnedModel& pinned = *model_.assistant().state().pinned;
    const bool linked = model_.assistant().state().runtimeLinked;
    auto* block = new QWidget;
    auto* row = new QHBoxLayout(block);
    row->setContentsMargins(0, 0, 0, 0);
    auto* facts = new QVBoxLayout;
    facts->setSpacing(2);
    facts->addWidget(new TokenLabel(toQString(Text::downloadTitle(pinned)),
                                    uiFont(13, QFont::DemiBold), Theme::ink));
    auto* size = new TokenLabel(toQString(Text::sizeLine(pinned)), uiFont(11), Theme::inkSecondary);
    size->setWordWrap(true);
    facts->addWidget(size);
    auto* source =
        new TokenLabel(toQString(Text::sourceLine(pinned)), uiFont(10), Theme::inkTertiary);
    source->setObjectName(QStringLiteral("sourceLine"));
    source->setWordWrap(true);
    facts->addWidget(source);
    // The stretch gives spare width to the facts, whose long lines wrap, while the actions keep
    // their own width on the right.
    row->addLayout(facts, 1);

    auto* actions = new QVBoxLayout;
    actions->setSpacing(4);
    auto* download = new PrimaryButton(toQString(Text::download));
    download->setObjectName(QStringLiteral("downloadModel"));
    download->setEnabled(linked);
    connect(download, &QAbstractButton::clicked, this,
            [this] { model_.assistant().downloadModel(); });
    actions->addWidget(download, 0, Qt::AlignRight);
    auto* file = new LinkButton(toQString(Text::installFromFile), uiFont(11));
    file->setObjectName(QStringLiteral("installFromFile"));
    // Installing from a file depends on the runtime just as downloading does.
    file->setEnabled(linked);
    // The dialog runs its own event loop, so the state may change and the row be rebuilt while it
    // is open. The lambda therefore uses only the row, not widgets of this block, which may be
    // gone when the dialog returns.
    connect(file, &QAbstractButton::clicked, this, [this] {
        const QString chosen = QFileDialog::getOpenFileName(this, toQString(Text::filePrompt));
        // A cancelled dialog returns an empty string. It is passed on as no path, so the model is
        // called in that case too.
        model_.assistant().installModelFromFile(
            chosen.isEmpty() ? std::nullopt
                             : std::optional<std::filesystem::path>(chosen.toStdString()));
    });
    actions->addWidget(file, 0, Qt::AlignRight);
    row->addLayout(actions);
    return block;
}

// The bar and the figures are read from the same received and total values. They are not updated
// in place: new figures appear when a state change builds a new line.
QWidget* ModelInstallRow::progressLine() {
    const auto& state = model_.assistant().state().modelState;
    auto* line = new QWidget;
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    auto* bar = new ProgressBar(Text::progressFraction(state.received, state.total), 8);
    bar->setObjectName(QStringLiteral("downloadProgress"));
    bar->setMaximumWidth(320);
    bar->setMinimumWidth(160);
    row->addWidget(bar, 1);
    auto* figures = new TokenLabel(toQString(Text::progressText(state.received, state.total)),
                                   uiFont(11), Theme::inkSecondary);
    figures->setObjectName(QStringLiteral("progressText"));
    row->addWidget(figures);
    row->addStretch(1);
    auto* cancel = new QuietButton(toQString(Text::cancel));
    cancel->setObjectName(QStringLiteral("cancelDownload"));
    connect(cancel, &QAbstractButton::clicked, this,
            [this] { model_.assistant().cancelModelDownload(); });
    row->addWidget(cancel);
    return line;
}

// For an installed model the state's text is used as the version, whereas for a failed or
// incompatible one it is the message of the notice.
QWidget* ModelInstallRow::installedLine() {
    auto* line = new QWidget;
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(
        new SymbolView(QStringLiteral("checkmark.seal.fill"), 14, Theme::good, QSize(18, 18)));
    auto* label =
        new TokenLabel(toQString(Text::installedText(model_.assistant().state().modelState.text)),
                       uiFont(13, QFont::Medium), Theme::good);
    label->setObjectName(QStringLiteral("installedText"));
    row->addWidget(label);
    row->addStretch(1);
    auto* remove = new QuietButton(toQString(Text::remove));
    remove->setObjectName(QStringLiteral("removeModel"));
    // The click asks for nothing further. The line goes away when the resulting state change
    // rebuilds the row.
    connect(remove, &QAbstractButton::clicked, this, [this] { model_.assistant().removeModel(); });
    row->addWidget(remove);
    return line;
}

} // namespace orvane
