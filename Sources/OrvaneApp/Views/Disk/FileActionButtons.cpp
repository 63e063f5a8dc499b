/*
 * Builds the row once, from the refusals and the job states at that moment; it follows no signal,
 * so a later change needs a new row. The rule functions decide each button's state and makeButton
 * applies it. A click on the first two starts a job in the model with the row's path and screen,
 * while the third only calls the caller's function.
 */
#include "OrvaneApp/Views/Disk/FileActionButtons.hpp"

#include "OrvaneApp/Design/StyledButton.hpp"
#include "OrvaneApp/Model/Jobs/JobsModel.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Views/Disk/FileActionRules.hpp"

#include <QHBoxLayout>

namespace orvane {

using namespace design;

namespace {

StyledButton* makeButton(ButtonStyle style, const char* title, const FileActionButtonState& state,
                         bool mini, QWidget* parent) {
    auto* button = new StyledButton(style, QString::fromUtf8(title), parent);
    // A prominent button keeps its normal size even in a mini row.
    if (mini && style == ButtonStyle::quiet) {
        button->setButtonSize(ButtonSize::mini);
    }
    button->setEnabled(state.enabled);
    button->setToolTip(QString::fromStdString(state.tooltip));
    return button;
}

} // namespace

FileActionButtons::FileActionButtons(AppModel& model, FileActionInputs inputs,
                                     std::function<void()> onDelete, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("fileActionButtons"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(inputs.mini ? 6 : 8);
    // Leaves before any button is made; past this point all three pointers are set, which the
    // connections below rely on.
    if (!showsFileActions(inputs.archiveRefusal, inputs.compressRefusal, inputs.deleteRefusal)) {
        setVisible(false);
        return;
    }
    auto& jobs = model.jobs();
    // The namespace is spelled out because the class's accessor of the same name hides the free
    // function.
    archive_ = makeButton(ButtonStyle::quiet, FileActionText::archive,
                          orvane::archiveButton(inputs.archiveRefusal, jobs.archiveJob().working),
                          inputs.mini, this);
    archive_->setObjectName(QStringLiteral("archive"));
    compress_ =
        makeButton(ButtonStyle::quiet, FileActionText::compress,
                   orvane::compressButton(inputs.compressRefusal, jobs.compressionJob().working),
                   inputs.mini, this);
    compress_->setObjectName(QStringLiteral("compress"));
    delete_ = makeButton(inputs.deleteProminent ? ButtonStyle::primary : ButtonStyle::quiet,
                         FileActionText::remove, orvane::deleteButton(inputs.deleteRefusal),
                         inputs.mini, this);
    delete_->setObjectName(QStringLiteral("delete"));
    for (auto* button : {archive_, compress_, delete_}) {
        row->addWidget(button);
    }
    // Here jobs refers to the model's own object, so the reference stays good after the
    // constructor ends; path and area are copied because inputs does not.
    connect(archive_, &QAbstractButton::clicked, this,
            [&jobs, path = inputs.path, area = inputs.area] { jobs.archive({path}, area); });
    connect(compress_, &QAbstractButton::clicked, this,
            [&jobs, path = inputs.path, area = inputs.area] { jobs.compress({path}, area); });
    connect(delete_, &QAbstractButton::clicked, this, [onDelete = std::move(onDelete)] {
        // Calling an empty std::function would throw.
        if (onDelete) {
            onDelete();
        }
    });
}

} // namespace orvane
