#pragma once
// The rows of the process table's current page as an item model, one row per process and one
// column per figure. A new snapshot does not reset it: `setRows` removes the rows of processes
// that left, moves the ones that stayed into their new order, inserts the new ones and reports
// only the rows whose figures changed, so selections and persistent indexes keep pointing at
// the same process (same pid and start time) across snapshots, in the flat list and the tree.

#include "OrvaneMetrics/Policies/PolicyKind.hpp"
#include "OrvaneMetrics/Snapshots/ProcessSample.hpp"

#include <QAbstractItemModel>
#include <optional>
#include <vector>

namespace orvane {

// One row as the table shows it: the sample, its level in the tree, and its two badges.
struct ProcessTableRow {
    ProcessSample sample;
    int depth = 0;
    // The kind of the policy in force on this very process, if any.
    std::optional<PolicyKind> policy;
    // Whether a CPU-limit rule matches the process.
    bool limited = false;

    friend bool operator==(const ProcessTableRow&, const ProcessTableRow&) = default;
};

class ProcessTableModel : public QAbstractItemModel {
    Q_OBJECT

public:
    // The columns, in the header's order.
    enum Column { name, cpu, memory, energy, disk, network, actions, columnCount_ };
    static constexpr int columns = columnCount_;

    explicit ProcessTableModel(QObject* parent = nullptr);

    // Contract: afterwards the model holds exactly `rows` in their order. A process is
    // identified by its identity key; rows that keep their key keep their persistent indexes.
    // Rows with a repeated key cannot be told apart, so such a list (new or held) resets the
    // model.
    void setRows(std::vector<ProcessTableRow> rows);
    const std::vector<ProcessTableRow>& rows() const { return rows_; }
    const ProcessTableRow& row(int index) const { return rows_[static_cast<std::size_t>(index)]; }

    // The logical cores the load bars are measured against (at least 1).
    std::int64_t cores() const { return cores_; }
    void setCores(std::int64_t cores);

    // The row of the process with this identity key, or -1.
    int rowOf(const std::string& key) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    // The cell's text (display, accessibility); the row's combined description on the name
    // column for assistive technologies.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void removeGone(const std::vector<ProcessTableRow>& next);
    void reorderKept(const std::vector<ProcessTableRow>& next);
    void insertAndUpdate(std::vector<ProcessTableRow> next);

    std::vector<ProcessTableRow> rows_;
    std::int64_t cores_ = 1;
};

} // namespace orvane
