/*
 * Keeps the process table's rows and turns one list into the next through row removals, a layout
 * change, insertions and data changes instead of a reset. setRows runs these steps in a fixed
 * order, and each relies on the state the one before left in rows_. They match rows by pid and
 * start time together. Cell texts are not stored: data() formats them from the row's sample when a
 * view asks.
 */
#include "OrvaneApp/Views/Activity/ProcessTableModel.hpp"

#include "OrvaneApp/Views/Activity/ProcessRowText.hpp"
#include "OrvaneApp/Views/QtText.hpp"

#include <algorithm>
#include <map>
#include <numeric>

namespace orvane {

namespace {

using IdentityKey = std::pair<std::int32_t, std::uint64_t>;

// The pid alone is not enough, since the system gives the pid of an ended process to a later one;
// the start time tells the two apart.
IdentityKey keyOf(const ProcessTableRow& row) {
    return {row.sample.identity.pid, row.sample.identity.startTime};
}

// Where each process of `rows` stands; empty when two rows share an identity.
std::map<IdentityKey, std::size_t> positions(const std::vector<ProcessTableRow>& rows) {
    std::map<IdentityKey, std::size_t> found;
    for (std::size_t index = 0; index < rows.size(); ++index) {
        // emplace refuses a key it already holds, which reveals the repeat. An empty list gives an
        // empty map as well, so a caller that looks for repeats must check for that case itself.
        if (!found.emplace(keyOf(rows[index]), index).second) {
            return {};
        }
    }
    return found;
}

// What assistive technologies read for the row: name, whose it is, and its badges.
QString spokenName(const ProcessTableRow& row) {
    QStringList parts{QString::fromStdString(row.sample.name)};
    if (const auto subtitle = processSubtitle(row.sample)) {
        parts << QString::fromStdString(*subtitle);
    }
    if (row.policy) {
        parts << toQString(policyBadgeText(*row.policy));
    }
    if (row.limited) {
        parts << QString::fromUtf8(ProcessRowText::cpuLimitBadge);
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace

ProcessTableModel::ProcessTableModel(QObject* parent) : QAbstractItemModel(parent) {}

void ProcessTableModel::setCores(std::int64_t cores) {
    // Zero or negative counts become 1, which keeps the promise that cores() is at least 1.
    cores = std::max<std::int64_t>(cores, 1);
    if (cores_ == cores) {
        return;
    }
    cores_ = cores;
    if (!rows_.empty()) {
        // The core count affects the load bar, so the CPU column alone is announced. Without rows
        // there is no valid index to send, hence the check above.
        emit dataChanged(index(0, cpu), index(rowCount() - 1, cpu));
    }
}

int ProcessTableModel::rowOf(const std::string& key) const {
    const auto found = std::find_if(rows_.begin(), rows_.end(), [&key](const auto& row) {
        return row.sample.identity.key() == key;
    });
    return found == rows_.end() ? -1 : static_cast<int>(found - rows_.begin());
}

void ProcessTableModel::setRows(std::vector<ProcessTableRow> rows) {
    const auto repeats = [](const std::vector<ProcessTableRow>& list) {
        return !list.empty() && positions(list).empty();
    };
    // The held rows are checked too: after a reset with repeated keys, rows_ itself cannot be
    // matched by key, even if the new list is sound.
    if (repeats(rows) || repeats(rows_)) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
        return;
    }
    // The order matters. reorderKept looks up every held row in the new list and would throw on
    // one that left, and insertAndUpdate expects the kept rows in their final order. The list is
    // moved in the last step because the first two still read it.
    removeGone(rows);
    reorderKept(rows);
    insertAndUpdate(std::move(rows));
}

void ProcessTableModel::removeGone(const std::vector<ProcessTableRow>& next) {
    const auto kept = positions(next);
    // Bottom up, one run of neighbouring rows at a time, so earlier rows keep their numbers.
    int last = rowCount() - 1;
    while (last >= 0) {
        if (kept.contains(keyOf(rows_[static_cast<std::size_t>(last)]))) {
            --last;
            continue;
        }
        // Extends the run upwards while the neighbours are gone too. With A B C D held and A D
        // coming, D is kept, then B and C leave as the single run 1 to 2, and the search goes on
        // at row 0.
        int first = last;
        while (first > 0 && !kept.contains(keyOf(rows_[static_cast<std::size_t>(first - 1)]))) {
            --first;
        }
        beginRemoveRows(QModelIndex(), first, last);
        rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
        endRemoveRows();
        last = first - 1;
    }
}

void ProcessTableModel::reorderKept(const std::vector<ProcessTableRow>& next) {
    const auto target = positions(next);
    std::vector<std::size_t> wanted;
    wanted.reserve(rows_.size());
    for (const auto& row : rows_) {
        // Each held row's position in the new list. With A B C held and C X A B coming, this gives
        // 2, 3, 0.
        wanted.push_back(target.at(keyOf(row)));
    }
    // What counts is the relative order: new rows between kept ones leave gaps in the numbers but
    // need no layout change.
    if (std::is_sorted(wanted.begin(), wanted.end())) {
        return;
    }
    // A new order of the same rows: a layout change, whose persistent indexes follow their
    // process instead of their row number.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<std::size_t> order(rows_.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Sorts the old row numbers by their target. For 2, 3, 0 the order becomes 2, 0, 1, so the
    // rows are rebuilt as C A B, and movedTo records the reverse mapping: old row 0 goes to 1, 1
    // to 2 and 2 to 0.
    std::sort(order.begin(), order.end(),
              [&wanted](std::size_t lhs, std::size_t rhs) { return wanted[lhs] < wanted[rhs]; });
    std::vector<int> movedTo(rows_.size());
    std::vector<ProcessTableRow> reordered;
    reordered.reserve(rows_.size());
    for (const auto from : order) {
        movedTo[from] = static_cast<int>(reordered.size());
        reordered.push_back(std::move(rows_[from]));
    }
    rows_ = std::move(reordered);
    // These indexes still carry the old row numbers although rows_ is already rearranged, which is
    // why movedTo can translate them. The two lists must match entry by entry.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const auto& old : before) {
        after.append(index(movedTo[static_cast<std::size_t>(old.row())], old.column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void ProcessTableModel::insertAndUpdate(std::vector<ProcessTableRow> next) {
    // The kept rows now stand in their final order, so every gap before a kept row (or after
    // the last one) is a run of new rows.
    std::vector<bool> changed(next.size(), false);
    std::size_t at = 0;
    while (at < next.size()) {
        if (at < rows_.size() && keyOf(rows_[at]) == keyOf(next[at])) {
            if (!(rows_[at] == next[at])) {
                rows_[at] = std::move(next[at]);
                changed[at] = true;
            }
            ++at;
            continue;
        }
        // Collects new rows up to the next kept one, or up to the end once no held rows remain.
        // With C A B held and C X A B coming, the run at 1 holds X alone; after its insertion A
        // stands at 2, where the main loop finds it matching.
        std::size_t end = at;
        while (end < next.size() && (at >= rows_.size() || keyOf(next[end]) != keyOf(rows_[at]))) {
            ++end;
        }
        beginInsertRows(QModelIndex(), static_cast<int>(at), static_cast<int>(end - 1));
        rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(at),
                     std::make_move_iterator(next.begin() + static_cast<std::ptrdiff_t>(at)),
                     std::make_move_iterator(next.begin() + static_cast<std::ptrdiff_t>(end)));
        endInsertRows();
        at = end;
    }
    // Changes are reported after the insertions, when the positions in changed equal the final row
    // numbers. Neighbouring changed rows share one signal; inserted rows are not flagged, as their
    // insertion has announced them.
    for (std::size_t first = 0; first < changed.size();) {
        if (!changed[first]) {
            ++first;
            continue;
        }
        std::size_t last = first;
        while (last + 1 < changed.size() && changed[last + 1]) {
            ++last;
        }
        emit dataChanged(index(static_cast<int>(first), 0),
                         index(static_cast<int>(last), columns - 1));
        first = last + 1;
    }
}

// The model is flat even for the process tree: a row's level travels in its depth field, so no
// index has a parent or children.
QModelIndex ProcessTableModel::index(int row, int column, const QModelIndex& parent) const {
    if (parent.isValid() || row < 0 || row >= rowCount() || column < 0 || column >= columns) {
        return {};
    }
    return createIndex(row, column);
}

QModelIndex ProcessTableModel::parent(const QModelIndex&) const {
    return {};
}

int ProcessTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ProcessTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columns;
}

QVariant ProcessTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const auto& shown = row(index.row());
    const auto& sample = shown.sample;
    // Assistive text differs from the shown text for the name and actions columns; the other
    // columns fall through to the switch and are read as displayed.
    if (role == Qt::AccessibleTextRole) {
        if (index.column() == name) {
            return spokenName(shown);
        }
        if (index.column() == actions) {
            return QString::fromStdString(processActionsLabel(sample));
        }
    } else if (role != Qt::DisplayRole) {
        return {};
    }
    switch (index.column()) {
    case name:
        return QString::fromStdString(sample.name);
    case cpu:
        return QString::fromStdString(processCPUText(sample.cpuPercent));
    case memory:
        return QString::fromStdString(processMemoryText(sample));
    case energy:
        return QString::fromStdString(processEnergyText(sample));
    case disk:
        return QString::fromStdString(processDiskText(sample));
    case network:
        return QString::fromStdString(processNetworkRateText(sample));
    default:
        return QString();
    }
}

Qt::ItemFlags ProcessTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

} // namespace orvane
