/*
 * Shows a card whose widgets are replaced as a whole when the state they display changes. Signals
 * from the app model, the cleanup tools and the action gate go through one RefreshScheduler to
 * rebuild(). It updates the list of available tools, condenses the state into a text key and stops
 * if the card already shows that key. Otherwise it drops the old card, builds a new header and,
 * while expanded, adds the rows with addRow(). Requests to run a command leave as signals, and
 * showing the widget asks the model to measure.
 */
#include "OrvaneApp/Views/Cleanup/ToolCleanupsCard.hpp"

#include "OrvaneApp/Design/BusyLabel.hpp"
#include "OrvaneApp/Design/Card.hpp"
#include "OrvaneApp/Design/Divider.hpp"
#include "OrvaneApp/Design/StyledButton.hpp"
#include "OrvaneApp/Design/SymbolView.hpp"
#include "OrvaneApp/Design/Theme.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupTools.hpp"
#include "OrvaneApp/Model/Shell/ActionGate.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Views/Cleanup/ToolCleanupsText.hpp"
#include "OrvaneApp/Views/QtText.hpp"
#include "OrvaneApp/Views/RefreshScheduler.hpp"
#include "OrvaneStorage/NativeCleanup/NativeCommand.hpp"
#include "OrvaneStorage/NativeCleanup/NativeCommandRunner.hpp"
#include "OrvaneStorage/SystemData/PackageDownloads.hpp"
#include "OrvaneStorage/SystemData/SystemData.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace orvane {

using namespace design;

namespace {

// Makes a label for text that may need several lines: it takes the width on offer, and its hinted
// height is a floor. It has no parent until a layout takes it in.
TokenLabel* wrapping(const QString& text, const QFont& font, DynamicColour colour) {
    auto* label = new TokenLabel(text, font, colour);
    label->setWordWrap(true);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    return label;
}

} // namespace

ToolCleanupsCard::ToolCleanupsCard(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model), refresh_(new RefreshScheduler([this] { rebuild(); }, this)),
      layout_(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("toolCleanupsCard"));
    layout_->setContentsMargins(0, 0, 0, 0);
    // The developer tools' runner comes with the storage side's opening, which only the shell's
    // storage record tells.
    refresh_->follow(&model_, &AppModel::storageServicesDidChange);
    // Each of these signals stands for a value that contentKey() reads. A new value on the card
    // needs its signal here as well, or a change would stay unseen until some other refresh.
    for (const auto change :
         {&CleanupTools::runningNativeDidChange, &CleanupTools::toolReclaimDidChange,
          &CleanupTools::toolReclaimLoadingDidChange, &CleanupTools::packageDownloadsDidChange,
          &CleanupTools::cleaningPackageDownloadsDidChange}) {
        refresh_->follow(&model_.cleanupTools(), change);
    }
    // The gate decides whether the run buttons are enabled, so the rows depend on it too.
    refresh_->follow(&model_.actionGate(), &ActionGate::workingDidChange);
    // Called directly rather than scheduled, so the widget matches the model when the constructor
    // returns.
    rebuild();
}

// Rebuilds before returning, unlike a click on the toggle, which schedules the rebuild. Setting
// the current value again does nothing.
void ToolCleanupsCard::setExpanded(bool expanded) {
    if (expanded != expanded_) {
        expanded_ = expanded;
        rebuild();
    }
}

// The tools are measured only if some were found; the package files do not depend on that list and
// are measured either way. The setVisible() call in rebuild() can lead here as well, and by then
// findAvailable() has already run.
void ToolCleanupsCard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!available_.empty()) {
        model_.cleanupTools().measureToolCleanups(false);
    }
    model_.cleanupTools().measurePackageDownloads(false);
}

bool ToolCleanupsCard::offersPackageDownloads() const {
    return model_.cleanupTools().packageDownloads().has_value();
}

void ToolCleanupsCard::findAvailable() {
    // Looking for the tools reads their folders: done again only when the runner changes or a
    // measurement starts or ends, not on every change of the state.
    const std::shared_ptr<NativeCommandRunner> tools = model_.cleanupTools().toolRunner();
    // The shared pointer keeps the runner alive during the search. The raw pointer stored below
    // serves only for comparison in later calls.
    const auto* runner = tools.get();
    const bool measuring = model_.cleanupTools().toolReclaimLoading();
    if (availableFound_ && availableFrom_ == runner && availableWhileMeasuring_ == measuring) {
        return;
    }
    availableFound_ = true;
    availableFrom_ = runner;
    availableWhileMeasuring_ = measuring;
    available_ =
        runner == nullptr
            ? std::vector<NativeCommandID>{}
            : availableTools([runner](NativeCommandID id) { return runner->isAvailable(id); });
}

// Builds the text that rebuild() compares to decide whether the card is out of date, so whatever
// the card shows and can change has to enter it. A collapsed card with one unmeasured tool, during
// a measurement, gives "shut measuring", a line break, the tool's raw value and ":measuring…:".
std::string ToolCleanupsCard::contentKey() const {
    const CleanupTools& tools = model_.cleanupTools();
    std::string key = expanded_ ? "open" : "shut";
    key += tools.toolReclaimLoading() ? " measuring" : "";
    key += model_.actionGate().working() ? " working" : "";
    if (tools.runningNative()) {
        key += " running:" + std::string(rawValue(*tools.runningNative()));
    }
    // The estimates enter even while the rows are hidden, because the header's total is computed
    // from the same measurements.
    for (const auto id : available_) {
        const auto estimate = toolEstimate(id, tools.toolReclaim());
        key += "\n" + std::string(rawValue(id)) + ":" + estimate.figure + ":" +
               estimate.caption.value_or("");
    }
    if (const auto& files = tools.packageDownloads()) {
        key += "\npackages:" + std::to_string(files->bytes) + ":" + std::to_string(files->count) +
               (tools.cleaningPackageDownloads() ? " running" : "");
    }
    return key;
}

// Must find the tools first, since both the visibility and the key depend on available_.
void ToolCleanupsCard::rebuild() {
    findAvailable();
    const bool shown = !available_.empty() || offersPackageDownloads();
    const std::string key = shown ? contentKey() : std::string();
    // A key for a visible card starts with "open" or "shut", so it never equals the empty key of
    // the hidden state. Losing the last tool therefore gets past this check and removes the card.
    if (card_ != nullptr && key == shownKey_) {
        return;
    }
    shownKey_ = key;
    if (card_ != nullptr) {
        // The old card is deleted only once control is back in the event loop, as one of its
        // widgets may still be handling an event. Hiding it now keeps it from showing beside its
        // replacement.
        card_->hide();
        card_->deleteLater();
    }
    // The pointers that the accessors return lead into the old card. They are reset before the
    // early return below, so a hidden card yields null and empty lists instead of dangling
    // pointers.
    card_ = nullptr;
    subtitle_ = nullptr;
    total_ = nullptr;
    measuring_ = nullptr;
    toggle_ = nullptr;
    runButtons_.clear();
    estimates_.clear();
    packageCleanButton_ = nullptr;
    packageEstimate_ = nullptr;
    setVisible(shown);
    if (!shown) {
        return;
    }
    const CleanupTools& tools = model_.cleanupTools();

    card_ = new Card(std::nullopt, 14, this);
    auto& content = card_->content();
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(new SymbolView(QStringLiteral("wrench.and.screwdriver"), 16,
                                     Theme::inkSecondary, QSize(20, 20)));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(new TokenLabel(QString::fromUtf8(ToolCleanupsText::title),
                                     uiFont(12, QFont::DemiBold), Theme::ink));
    const auto& packages = tools.packageDownloads();
    // The package files count as one more tool: two available tools and package files give "3
    // installed tools have their".
    subtitle_ = wrapping(toQString(toolsSubtitle(available_.size() + (packages ? 1 : 0))),
                         uiFont(11), Theme::inkSecondary);
    subtitle_->setObjectName(QStringLiteral("subtitle"));
    titles->addWidget(subtitle_);
    header->addLayout(titles, 1);
    if (tools.toolReclaimLoading()) {
        measuring_ = new BusyLabel(QString());
        measuring_->setObjectName(QStringLiteral("measuring"));
        header->addWidget(measuring_);
    }
    // Package bytes are added to the tools' sum before the text is made: 700 from tools and 300
    // from packages give the text for 1000. With a sum below 1 no label is created and total_
    // stays null.
    if (const auto total = toolsTotalText(toolsTotal(available_, tools.toolReclaim()) +
                                          (packages ? packages->bytes : 0))) {
        total_ = new TokenLabel(toQString(*total), uiFont(17, QFont::DemiBold), Theme::ink);
        total_->setObjectName(QStringLiteral("total"));
        total_->setToolTip(QString::fromUtf8(ToolCleanupsText::totalTip));
        header->addWidget(total_);
    }
    auto* toggle = new QuietButton(
        QString::fromUtf8(expanded_ ? ToolCleanupsText::hide : ToolCleanupsText::show));
    toggle->setObjectName(QStringLiteral("toggle"));
    connect(toggle, &QAbstractButton::clicked, this, [this] {
        // Rebuilt on the next turn: the button may not delete itself inside its own click.
        expanded_ = !expanded_;
        refresh_->schedule();
    });
    toggle_ = toggle;
    header->addWidget(toggle);
    content.addLayout(header);

    if (expanded_) {
        for (const auto id : available_) {
            const NativeCommand& command = NativeCommand::of(id);
            // An empty optional never equals an id, so with no command running each row gets its
            // button.
            addRow(toQString(command.title), toQString(command.detail),
                   toQString(command.commandLine()), toolEstimate(id, tools.toolReclaim()),
                   tools.runningNative() == id, [this, id] { emit runRequested(id); });
            // Stored even when null, so that runButtons_[i] and estimates_[i] belong to
            // available_[i].
            runButtons_.push_back(lastRun_);
            estimates_.push_back(lastFigure_);
        }
        // This row has no NativeCommandID, so it reports through its own signal, and its parts go
        // into their own members rather than the lists above.
        if (packages) {
            addRow(
                toQString(SystemData::packageDownloadsTitle), toQString(PackageDownloads::detail),
                toQString(SystemData::packageDownloadsCommand), packageDownloadsEstimate(*packages),
                tools.cleaningPackageDownloads(), [this] { emit packageCleanRequested(); });
            packageCleanButton_ = lastRun_;
            packageEstimate_ = lastFigure_;
        }
    }
    layout_->addWidget(card_);
}

// Appends a row to card_, which must exist already. The figure and the button are handed back
// through lastFigure_ and lastRun_, which the caller reads before adding the next row.
void ToolCleanupsCard::addRow(const QString& title, const QString& detail,
                              const QString& commandLine, const ToolEstimate& estimate,
                              bool running, const std::function<void()>& requested) {
    auto& content = card_->content();
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 3, 0, 3);
    row->setSpacing(8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new TokenLabel(title, uiFont(12, QFont::Medium), Theme::ink));
    texts->addWidget(wrapping(detail, uiFont(11), Theme::inkSecondary));
    auto* line = new TokenLabel(commandLine, tokenFont(FontToken::micro), Theme::inkTertiary);
    line->setObjectName(QStringLiteral("commandLine"));
    // Lets the user select the command and copy it.
    line->setTextInteractionFlags(Qt::TextSelectableByMouse);
    texts->addWidget(line);
    row->addLayout(texts, 1);

    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    // Weight and colour are chosen separately: "nothing to free" counts as an amount and is
    // semibold, yet has the muted tone.
    auto* figure = new TokenLabel(
        toQString(estimate.figure), estimate.amount ? uiFont(14, QFont::DemiBold) : uiFont(12),
        estimate.tone == EstimateTone::ink ? Theme::ink : Theme::inkTertiary);
    figure->setObjectName(QStringLiteral("estimate"));
    // Keeps the column from shrinking around a short figure, which steadies the width left for the
    // texts from row to row.
    figure->setMinimumWidth(120);
    figure->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    column->addWidget(figure, 0, Qt::AlignRight);
    lastFigure_ = figure;
    if (estimate.caption) {
        auto* caption =
            new TokenLabel(toQString(*estimate.caption), uiFont(10.5), Theme::inkTertiary);
        caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        column->addWidget(caption, 0, Qt::AlignRight);
    }
    column->addStretch(1);
    row->addLayout(column);

    // Cleared first, so that a running row, which has no button, does not pass on the button of
    // the row before it.
    lastRun_ = nullptr;
    if (running) {
        row->addWidget(new BusyLabel(QString::fromUtf8(ToolCleanupsText::running)), 0,
                       Qt::AlignTop);
    } else {
        auto* run = new QuietButton(QString::fromUtf8(ToolCleanupsText::run));
        run->setObjectName(QStringLiteral("run"));
        // While the gate is working every run button is disabled, whichever action it is. The
        // gate's state is part of contentKey(), so the end of that work rebuilds the rows with
        // enabled buttons.
        run->setEnabled(!model_.actionGate().working());
        // The connection keeps its own copy of the function, so the temporary passed by the caller
        // may go. With `this` as context it ends when the widget is destroyed.
        connect(run, &QAbstractButton::clicked, this, requested);
        row->addWidget(run, 0, Qt::AlignTop);
        lastRun_ = run;
    }
    content.addLayout(row);
    content.addWidget(new Divider(Qt::Horizontal));
}

} // namespace orvane
