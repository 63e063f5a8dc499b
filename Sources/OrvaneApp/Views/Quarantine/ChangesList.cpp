/*
 * Lists the recorded changes by day, with a search field, a pager and a notice for when nothing is
 * listed. Signals from the quarantine, the outcomes and the CPU limits, as well as search and
 * paging, schedule a refresh that ends in rebuild(). That reads the audit log again if its key has
 * changed, filters the entries, cuts out one page, groups it by day and makes new rows. The
 * heading, row and notice pointers refer to widgets of the latest rebuild only.
 */
#include "OrvaneApp/Views/Quarantine/ChangesList.hpp"

#include "OrvaneApp/Design/Card.hpp"
#include "OrvaneApp/Design/ElidedLabel.hpp"
#include "OrvaneApp/Design/LayoutClearing.hpp"
#include "OrvaneApp/Design/Math/ListSearch.hpp"
#include "OrvaneApp/Design/NoticeView.hpp"
#include "OrvaneApp/Design/Pager.hpp"
#include "OrvaneApp/Design/SearchField.hpp"
#include "OrvaneApp/Design/Theme.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Model/Policies/PolicyModel.hpp"
#include "OrvaneApp/Model/Quarantine/QuarantineModel.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Model/Shell/OutcomeLog.hpp"
#include "OrvaneApp/Model/Text/ChangeText.hpp"
#include "OrvaneApp/Text/TimeText.hpp"
#include "OrvaneApp/Views/Applications/Hairline.hpp"
#include "OrvaneApp/Views/Cleanup/PagingRules.hpp"
#include "OrvaneApp/Views/QtText.hpp"
#include "OrvaneApp/Views/Quarantine/QuarantineRules.hpp"
#include "OrvaneApp/Views/Quarantine/QuarantineText.hpp"
#include "OrvaneApp/Views/RefreshScheduler.hpp"
#include "OrvaneApp/Views/SearchAndPager.hpp"
#include "OrvaneCore/Text/Format.hpp"

#include <QHBoxLayout>

namespace orvane {

using namespace design;

namespace {

// Deletes the widgets at once instead of leaving them to the event loop. Pointers kept to them are
// invalid from then on, so rebuild() resets its own right after each call.
void clear(QLayout* layout) {
    design::clearLayout(*layout, design::RowWidgets::deleteNow);
}

} // namespace

ChangesList::ChangesList(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model), refresh_(new RefreshScheduler([this] { rebuild(); }, this)),
      search_(new SearchField(QString::fromUtf8(QuarantineText::changesPrompt), 260)),
      noticeSlot_(new QVBoxLayout), daysLayout_(new QVBoxLayout),
      pager_(new Pager(0, QuarantineRules::pageSize, 0)) {
    setObjectName(QStringLiteral("changesList"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new Card(std::nullopt, 18);
    outer->addWidget(card);
    card->content().setSpacing(16);
    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(search_);
    searchRow->addStretch(1);
    searchRow->addWidget(new TokenLabel(QString::fromUtf8(QuarantineText::keptHere), uiFont(11.5),
                                        Theme::inkTertiary));
    card->content().addLayout(searchRow);
    noticeSlot_->setContentsMargins(0, 0, 0, 0);
    daysLayout_->setContentsMargins(0, 0, 0, 0);
    daysLayout_->setSpacing(0);
    card->content().addLayout(noticeSlot_);
    card->content().addLayout(daysLayout_);
    card->content().addWidget(pager_);
    // Search and paging share query_ and page_ with rebuild(), and a change in either only
    // schedules a refresh.
    followSearchAndPager(this, search_, pager_, query_, page_, [this] { refresh_->schedule(); });
    // The three sources followed here match the three parts of the reload key, so a change in any
    // of them leads to a new comparison of the key.
    refresh_->follow(&model_.quarantine(), &QuarantineModel::quarantineDidChange);
    refresh_->follow(&model_.outcomes(), &OutcomeLog::lastActionsDidChange);
    refresh_->follow(&model_.policies(), &PolicyModel::cpuLimitsDidChange);
    // The first fill is done directly, so the list has its content as soon as it is constructed.
    rebuild();
}

// Covers the headings of the page on screen, from top to bottom, not every day in the log.
std::vector<QString> ChangesList::dayHeadings() const {
    std::vector<QString> texts;
    for (const auto* heading : headings_) {
        texts.push_back(heading->text());
    }
    return texts;
}

// Reads the rows' accessible names because they hold the plain sentence, while the visible label
// contains formatting.
std::vector<QString> ChangesList::sentences() const {
    std::vector<QString> texts;
    for (const auto* row : rows_) {
        texts.push_back(row->accessibleName());
    }
    return texts;
}

// The log is read on the GUI thread, at most 2000 rows, only when what it depends on changed.
void ChangesList::reloadIfNeeded() {
    // The key combines the last action's message with the number of quarantined items and of CPU
    // limits. Typing a search or turning a page changes none of these, so such refreshes reuse
    // entries_.
    const std::string key = QuarantineRules::changesReloadKey(
        model_.outcomes().lastActionMessage(), model_.quarantine().quarantine().size(),
        model_.policies().cpuLimits().size());
    if (loadedKey_ == key) {
        return;
    }
    // The key is stored before the read. If the read throws, the list is emptied and the log is
    // not tried again until the key changes.
    loadedKey_ = key;
    try {
        entries_ = model_.audit()->entries(QuarantineRules::changesLimit);
    } catch (const std::exception&) {
        entries_.clear();
    }
}

// Filtering comes before paging, so page_ counts pages of matching entries and a search looks
// through everything loaded, not just the page on screen.
void ChangesList::rebuild() {
    reloadIfNeeded();
    std::vector<AuditEntry> listed;
    for (const auto& entry : entries_) {
        if (!QuarantineRules::listedChange(entry)) {
            continue;
        }
        // The fields are converted to optional strings because that is the form the shared search
        // function takes.
        std::vector<std::optional<QString>> fields;
        for (const auto& field : QuarantineRules::changeSearchFields(entry)) {
            fields.emplace_back(toQString(field));
        }
        if (ListSearch::matches(query_, fields)) {
            listed.push_back(entry);
        }
    }

    // The slot is emptied on every rebuild, so a notice from an earlier empty result goes away
    // once entries match again.
    clear(noticeSlot_);
    notice_ = nullptr;
    if (listed.empty()) {
        notice_ = new NoticeView(
            {.kind = NoticeKind::empty,
             .title = query_.isEmpty()
                          ? QString::fromUtf8(QuarantineText::noChanges)
                          : toQString(QuarantineText::nothingMatches(query_.toStdString())),
             .message = QString::fromUtf8(QuarantineText::changesMessage),
             .actionTitle = std::nullopt,
             .action = {},
             .onDismiss = {}});
        notice_->setObjectName(QStringLiteral("changesNotice"));
        noticeSlot_->addWidget(notice_);
    }

    clear(daysLayout_);
    headings_.clear();
    rows_.clear();
    const auto shown =
        orvane::page(std::span<const AuditEntry>(listed), page_, QuarantineRules::pageSize);
    // The times are collected in the order of shown, so the member numbers in each group can be
    // used as indexes into shown below.
    std::vector<Date> times;
    for (const auto& entry : shown) {
        times.push_back(entry.time);
    }
    // Today comes from the model's clock, and the same calendar supplies the time zone for the
    // grouping and the reference for the day names, so both agree on where a day starts.
    const ChangeText::Calendar calendar{model_.clock().now()};
    // App names are gathered from all loaded entries, not just the page, so a row can use a name
    // found in an entry that is filtered out or on another page.
    const ChangeText::AppNames names = ChangeText::appNames(entries_);
    bool first = true;
    for (const auto& group : QuarantineRules::dayGroups(times, calendar.zone)) {
        auto* heading = new TokenLabel(toQString(ChangeText::dayName(group.day, false, calendar)),
                                       uiFont(12.5, QFont::DemiBold), Theme::inkSecondary);
        heading->setObjectName(QStringLiteral("dayHeading"));
        // The first heading sits flush with the top, and each later one gets 14 pixels to set its
        // day apart from the rows above.
        heading->setContentsMargins(0, first ? 0 : 14, 0, 6);
        daysLayout_->addWidget(heading);
        headings_.push_back(heading);
        first = false;
        for (const auto index : group.members) {
            QWidget* row = makeRow(shown[index], names);
            daysLayout_->addWidget(row);
            daysLayout_->addWidget(new Hairline);
            rows_.push_back(row);
        }
    }
    // The pager gets the number of all matching entries, not of the rows shown; from the page
    // alone it could not tell how many pages there are.
    pager_->setState(static_cast<int>(listed.size()), QuarantineRules::pageSize, page_);
}

// Builds one row: the time on the left, then the sentence with its optional location and outcome,
// then the optional size and system mark. The caller adds the row to the layout, which gives it a
// parent.
QWidget* ChangesList::makeRow(const AuditEntry& entry, const ChangeText::AppNames& names) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("changeRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 7, 0, 7);
    layout->setSpacing(12);
    auto* time = new TokenLabel(toQString(TimeText::shortTime(entry.time)), uiFont(11.5),
                                Theme::inkTertiary);
    // A fixed width makes the sentences of all rows start at the same place, however long the time
    // text is.
    time->setFixedWidth(56);
    layout->addWidget(time, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    const std::string verb = ChangeText::verb(entry).value_or("");
    const std::string subject = ChangeText::subject(entry, names);
    const QString sentence = toQString(verb + " " + subject);
    // Screen readers and sentences() get the plain sentence, without the bold formatting of the
    // visible line.
    row->setAccessibleName(sentence);
    // The subject is data shown inside rich text, so it is escaped; a name containing a less-than
    // sign would otherwise be read as formatting and partly vanish.
    auto* line = new TokenLabel(toQString(verb) + QStringLiteral(" <b>") +
                                    toQString(subject).toHtmlEscaped() + QStringLiteral("</b>"),
                                uiFont(12.5), Theme::ink);
    line->setTextFormat(Qt::RichText);
    line->setObjectName(QStringLiteral("changeSentence"));
    texts->addWidget(line);
    // The location is left out when it is the same as the subject, since the line would only
    // repeat the one above.
    if (const auto location = ChangeText::location(entry, model_.removalPolicy().home());
        location && *location != subject) {
        auto* where = new ElidedLabel(toQString(*location), uiFont(11), Theme::inkTertiary);
        where->setObjectName(QStringLiteral("changeLocation"));
        texts->addWidget(where);
    }
    if (const auto outcome = QuarantineText::changeOutcome(entry)) {
        // Only a reverted entry gets the quiet colour; any other outcome that has a text is shown
        // as a warning.
        const bool warns = entry.outcome != AuditOutcome::reverted;
        auto* label = new TokenLabel(toQString(*outcome), uiFont(11.5),
                                     warns ? Theme::warn : Theme::inkTertiary);
        label->setWordWrap(true);
        label->setObjectName(QStringLiteral("changeOutcome"));
        texts->addWidget(label);
    }
    layout->addLayout(texts, 1);
    layout->addSpacing(8);
    // A missing size and a size of 0 are treated alike: neither adds a label.
    if (entry.bytes && *entry.bytes > 0) {
        layout->addWidget(
            new TokenLabel(toQString(Format::bytes(*entry.bytes)), uiFont(12), Theme::inkSecondary),
            0, Qt::AlignTop);
    }
    // Changes made by the user carry no mark; every other actor gets the same system label.
    if (entry.actor != AuditActor::user) {
        layout->addWidget(new TokenLabel(QString::fromUtf8(QuarantineText::bySystem), uiFont(11),
                                         Theme::inkTertiary),
                          0, Qt::AlignTop);
    }
    return row;
}

} // namespace orvane
