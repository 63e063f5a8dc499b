/*
 * Builds the pane that describes the selected application: what it is, its facts with the delete
 * button, and the data found for it. show() is the entry point; when its inputs differ from the
 * last ones, it discards the whole content and builds the cards anew, so no card has to update
 * itself. Without a selection a single card asks for one. The pane deletes no application itself:
 * a click on the button is passed on as deleteRequested.
 */
#include "OrvaneApp/Views/Applications/AppDetailPane.hpp"

#include "OrvaneApp/Design/Badge.hpp"
#include "OrvaneApp/Design/BusyLabel.hpp"
#include "OrvaneApp/Design/Card.hpp"
#include "OrvaneApp/Design/Disclosure.hpp"
#include "OrvaneApp/Design/ElidedLabel.hpp"
#include "OrvaneApp/Design/EvidenceList.hpp"
#include "OrvaneApp/Design/KeyValueRow.hpp"
#include "OrvaneApp/Design/NoticeView.hpp"
#include "OrvaneApp/Design/StyledButton.hpp"
#include "OrvaneApp/Design/SymbolView.hpp"
#include "OrvaneApp/Design/Theme.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Views/Applications/ApplicationsRules.hpp"
#include "OrvaneApp/Views/Applications/ApplicationsText.hpp"
#include "OrvaneApp/Views/Applications/Hairline.hpp"
#include "OrvaneApp/Views/Cleanup/RowProblem.hpp"
#include "OrvaneApp/Views/QtText.hpp"
#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneCore/Text/Format.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace orvane {

using namespace design;

namespace {

TokenLabel* wrapped(const QString& text, const QFont& font, DynamicColour colour) {
    auto* label = new TokenLabel(text, font, colour);
    label->setWordWrap(true);
    // Takes the column's width and the height its lines need there.
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    return label;
}

// A bullet line: a small dot, then the text wrapping as it needs.
QWidget* bulletLine(const QString& text) {
    // Created without a parent; the layout it is added to places it under that layout's widget,
    // which then owns it.
    auto* line = new QWidget;
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(
        new SymbolView(QStringLiteral("circle.fill"), 4, Theme::inkTertiary, QSize(6, 14), line), 0,
        Qt::AlignTop);
    row->addWidget(wrapped(text, uiFont(11), Theme::inkSecondary), 1);
    return line;
}

// Stacks one data item from top to bottom: its relation with badges and size, its path, the other
// applications that use it, and a disclosure with the evidence.
QWidget* itemRow(const AppDependencyItem& item, const AppDetailInputs& inputs) {
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("dataItem"));
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 3, 0, 3);
    column->setSpacing(3);
    auto* head = new QHBoxLayout;
    head->setSpacing(6);
    head->addWidget(new TokenLabel(toQString(relationName(item.relation)),
                                   uiFont(12, QFont::Medium), Theme::ink));
    if (item.shared) {
        head->addWidget(new Badge(toQString(ApplicationsText::sharedBadge), Theme::warn));
    }
    if (item.confidence == Confidence::low) {
        head->addWidget(new Badge(toQString(ApplicationsText::notSureBadge), Theme::warn));
    }
    head->addStretch(1);
    // A missing size is not the same as zero: it reads as not scanned, in a fainter colour, while
    // a negative size is shown as 0 bytes.
    if (item.allocatedBytes) {
        head->addWidget(new TokenLabel(
            toQString(Format::bytes(std::max<std::int64_t>(*item.allocatedBytes, 0))), uiFont(12),
            Theme::ink));
    } else {
        head->addWidget(new TokenLabel(toQString(ApplicationsText::notScanned), uiFont(12),
                                       Theme::inkTertiary));
    }
    column->addLayout(head);
    auto* path =
        new ElidedLabel(toQString(item.path), tokenFont(FontToken::micro), Theme::inkSecondary);
    path->setObjectName(QStringLiteral("dataItemPath"));
    column->addWidget(path);
    if (item.shared && !item.sharedWith.empty()) {
        const auto names = inputs.sharedNames.find(item.path);
        column->addWidget(wrapped(
            toQString(ApplicationsText::alsoUsedBy) +
                toQString(names != inputs.sharedNames.end() ? names->second : std::string()),
            uiFont(11), Theme::warn));
    }
    // The builder captures its own copy of the evidence, so it does not depend on the item, which
    // is a reference into the caller's data.
    const auto evidence = item.evidence;
    column->addWidget(
        new Disclosure(toQString(ApplicationsText::howKestrinKnows),
                       [evidence](QWidget* parent) { return new EvidenceList(evidence, parent); }));
    return holder;
}

} // namespace

AppDetailPane::AppDetailPane(QWidget* parent) : QWidget(parent), layout_(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("appDetailPane"));
    layout_->setContentsMargins(0, 0, 0, 0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void AppDetailPane::show(const AppDetailInputs& inputs) {
    // Equal inputs leave the widgets alone, so repeated calls with unchanged data neither rebuild
    // the cards nor close a disclosure the user has opened.
    if (shown_ == inputs) {
        return;
    }
    shown_ = inputs;
    // Deleting the old content destroys its child widgets too, among them the delete button, so
    // deleteButton_ is cleared with it. factsCard sets it again if it creates a button; with no
    // selection or during a removal it stays null.
    delete content_;
    deleteButton_ = nullptr;
    content_ = new QWidget(this);
    auto* stack = new QVBoxLayout(content_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(20);
    if (!inputs.selected) {
        auto* card = new Card(std::nullopt, 22);
        card->setObjectName(QStringLiteral("chooseAppCard"));
        card->content().addWidget(new NoticeView({NoticeKind::info,
                                                  toQString(ApplicationsText::chooseApp),
                                                  toQString(ApplicationsText::chooseAppMessage),
                                                  std::nullopt,
                                                  {},
                                                  {}}));
        stack->addWidget(card);
    } else {
        // The cards below read inputs.selected without checking it, so they may be built on this
        // branch alone. The description is optional and comes first when present.
        if (inputs.description) {
            stack->addWidget(descriptionCard(inputs, *inputs.description));
        }
        stack->addWidget(factsCard(inputs));
        stack->addWidget(dataCard(inputs));
    }
    // Takes up the spare height, so the cards stay together at the top.
    stack->addStretch(1);
    layout_->addWidget(content_);
}

QWidget* AppDetailPane::descriptionCard(const AppDetailInputs& inputs,
                                        const AppDescription& description) {
    auto* card = new Card(toQString(ApplicationsText::whatIsThis), 20);
    card->setObjectName(QStringLiteral("descriptionCard"));
    auto* head = new QHBoxLayout;
    head->setSpacing(6);
    head->addWidget(new ElidedLabel(toQString(inputs.selected->name), uiFont(13, QFont::DemiBold),
                                    Theme::ink, Qt::ElideRight));
    // The comparison is with the exact word: if the plain kind were ever spelled differently,
    // every ordinary application would get a badge.
    if (description.kind != "Application") {
        head->addWidget(new Badge(toQString(description.kind), Theme::signal));
    }
    head->addStretch(1);
    card->content().addLayout(head);
    card->content().addWidget(wrapped(toQString(description.what), uiFont(12), Theme::ink));
    for (const auto& fact : description.facts) {
        card->content().addWidget(bulletLine(toQString(factText(fact))));
    }
    // Question and answer share one label, so they wrap as one paragraph.
    auto* removal =
        wrapped(toQString(ApplicationsText::canIDelete) + toQString(description.removal),
                uiFont(12, QFont::Medium), Theme::ink);
    removal->setContentsMargins(0, 2, 0, 0);
    card->content().addWidget(removal);
    return card;
}

// Needs a selected application. Adds the version, location, signature and sizes, then the delete
// control, any problems, and the bundled components.
QWidget* AppDetailPane::factsCard(const AppDetailInputs& inputs) {
    const InstalledApp& app = *inputs.selected;
    auto* card = new Card(toQString(app.name), 20);
    // The name is the heading: a long one takes a second line rather than the pane's width.
    card->titleLabel()->setWordWrap(true);
    card->setObjectName(QStringLiteral("factsCard"));
    auto& content = card->content();
    content.addWidget(new KeyValueRow(toQString(ApplicationsText::version),
                                      toQString(app.version.value_or(ApplicationsText::notGiven))));
    content.addWidget(new KeyValueRow(toQString(ApplicationsText::location),
                                      toQString(PathUtil::abbreviate(app.path, inputs.home))));
    // The row is left out when signatureLine has nothing to say about the status.
    if (const auto signature = signatureLine(app.signature.status)) {
        content.addWidget(
            new KeyValueRow(toQString(ApplicationsText::signature), toQString(*signature)));
    }
    // The measurement is handed over as a map from path to size with at most one entry, this
    // application's. Left empty, it tells appSizeFacts that nothing was measured.
    PathSizes measured;
    if (inputs.measuredBytes) {
        measured[app.path] = *inputs.measuredBytes;
    }
    if (const auto sizes = appSizeFacts(app, inputs.deps, measured)) {
        content.addWidget(new KeyValueRow(toQString(ApplicationsText::appSize),
                                          toQString(Format::bytes(sizes->appBytes))));
        // The data row can be missing while the total below is still shown.
        if (sizes->dataBytes) {
            content.addWidget(new KeyValueRow(toQString(ApplicationsText::dataElsewhere),
                                              toQString(Format::bytes(*sizes->dataBytes))));
        }
        content.addWidget(new KeyValueRow(toQString(ApplicationsText::together),
                                          toQString(Format::bytes(sizes->together))));
    } else if (const auto unknown = unknownAppSizeText(app)) {
        content.addWidget(
            new KeyValueRow(toQString(ApplicationsText::appSize), toQString(*unknown)));
    }
    auto* control = new QHBoxLayout;
    control->addStretch(1);
    // During a removal a busy line replaces the button, so a second request cannot start here. The
    // quitting flag picks the wording and has no effect outside a removal.
    if (inputs.removing) {
        auto* busy =
            new BusyLabel(inputs.quitting ? toQString("Waiting for " + app.name + " to quit…")
                                          : toQString(removingText(app, false)));
        busy->setObjectName(QStringLiteral("detailBusy"));
        control->addWidget(busy);
    } else {
        auto* button = new QuietButton(toQString(ApplicationsText::deleteApp));
        button->setObjectName(QStringLiteral("deleteAppButton"));
        // Any one of the three conditions disables the button, but the tool tip explains just two,
        // with the system application first. A system application that also has a
        // deleteUnavailable reason shows the system text; a button disabled by other work keeps
        // the usual delete help.
        button->setEnabled(!app.isSystem && !inputs.working && !inputs.deleteUnavailable);
        button->setToolTip(app.isSystem ? toQString(ApplicationsText::deleteSystemHelp)
                           : inputs.deleteUnavailable ? toQString(*inputs.deleteUnavailable)
                                                      : toQString(deleteHelpText(app)));
        connect(button, &QAbstractButton::clicked, this, &AppDetailPane::deleteRequested);
        control->addWidget(button);
        deleteButton_ = button;
    }
    content.addLayout(control);
    // Problems stand below the delete control, one line for each, in the order given.
    for (const auto& problem : inputs.problems) {
        content.addWidget(new RowProblem(problem));
    }
    if (!app.components.empty()) {
        // The list builder keeps copies of the components and the path, since app refers to the
        // inputs of this call.
        const auto components = app.components;
        auto* helpers = new Disclosure(
            toQString(componentsTitle(components.size())),
            [components, appPath = app.path](QWidget* parent) {
                auto* list = new QWidget(parent);
                auto* rows = new QVBoxLayout(list);
                rows->setContentsMargins(0, 0, 0, 0);
                for (const auto& component : components) {
                    rows->addWidget(new KeyValueRow(toQString(component.name),
                                                    toQString(componentLabel(component, appPath))));
                }
                return list;
            });
        helpers->setObjectName(QStringLiteral("componentsDisclosure"));
        content.addWidget(helpers);
    }
    return card;
}

// Has three outcomes: a spinner alone while the data is being looked up, the bare titled card when
// there is no result, and otherwise the findings followed by their note.
QWidget* AppDetailPane::dataCard(const AppDetailInputs& inputs) {
    auto* card = new Card(toQString(ApplicationsText::dataCardTitle), 20);
    card->setObjectName(QStringLiteral("dataCard"));
    auto& content = card->content();
    if (inputs.loadingDeps) {
        auto* spinner = new BusyLabel(QString());
        spinner->setObjectName(QStringLiteral("dataLoading"));
        content.addWidget(spinner);
        return card;
    }
    if (!inputs.deps) {
        return card;
    }
    const AppDependencies& deps = *inputs.deps;
    // An empty result is an answer of its own and gets a sentence, unlike the missing result
    // above.
    if (deps.items.empty()) {
        auto* nothing =
            wrapped(toQString(ApplicationsText::foundNothing), uiFont(12), Theme::inkTertiary);
        nothing->setObjectName(QStringLiteral("foundNothing"));
        content.addWidget(nothing);
    } else {
        content.addWidget(new KeyValueRow(toQString(ApplicationsText::onlyThisApps),
                                          toQString(Format::bytes(deps.attributedBytes))));
        // The shared total appears from one byte up, so an application without measured shared
        // data gets no zero row.
        if (const auto shared = sharedBytes(deps.items); shared >= 1) {
            content.addWidget(new KeyValueRow(toQString(ApplicationsText::sharedWithOthers),
                                              toQString(Format::bytes(shared))));
        }
        for (const auto& item : dataItemsBySize(deps.items)) {
            content.addWidget(itemRow(item, inputs));
            // A line follows every item, the last one included, where it separates the list from
            // the note.
            content.addWidget(new Hairline(card));
        }
    }
    // The note closes the card in both cases, whether items were found or not.
    auto* note = wrapped(toQString(deps.note), uiFont(10), Theme::inkTertiary);
    note->setObjectName(QStringLiteral("dataNote"));
    content.addWidget(note);
    return card;
}

} // namespace orvane
