#pragma once
// The content of the window of one archive file: its name and what it holds, the packed items
// as a multi-select outline, extraction of everything or of a selection next to the archive
// with its progress and Stop, the question about items already in the way, and the result.
// Everything shown comes from the archive document; every action calls one of its operations.

#include "OrvaneApp/Model/Jobs/ArchiveNode.hpp"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QAbstractButton;

class QTreeWidget;

namespace orvane {

class ArchiveDocument;
class RefreshScheduler;
namespace design {
class ProgressBar;
class TokenLabel;
} // namespace design

class ArchiveWindowView : public QWidget {
    Q_OBJECT

public:
    ArchiveWindowView(ArchiveDocument& document, std::string home, std::function<void()> close,
                      std::function<void(const std::string&)> reveal, QWidget* parent = nullptr);

    ArchiveDocument& document() const { return document_; }
    design::TokenLabel& titleLabel() const { return *title_; }
    design::TokenLabel& summaryLabel() const { return *summary_; }
    QTreeWidget& table() const { return *table_; }
    // Null unless shown.
    QAbstractButton* headerReveal() const { return headerReveal_; }
    QAbstractButton* extractSelectedButton() const { return extractSelected_; }
    QAbstractButton* extractAllButton() const { return extractAll_; }
    QAbstractButton* stopButton() const { return stop_; }
    QAbstractButton* closeButton() const { return close_; }
    design::TokenLabel* guidanceLabel() const { return guidance_; }
    design::TokenLabel* messageLabel() const { return message_; }
    design::TokenLabel* progressLabel() const { return progress_; }
    QMessageBox* conflictDialog() const { return conflicts_; }

    void rebuild();

private:
    void fillTable();
    void rebuildContent();
    void rebuildFooter();
    void showConflicts();
    void selectionEdited();

    ArchiveDocument& document_;
    std::string home_;
    std::function<void()> closeWindow_;
    std::function<void(const std::string&)> reveal_;
    RefreshScheduler* refresh_;
    design::TokenLabel* title_;
    design::TokenLabel* summary_;
    design::TokenLabel* origin_;
    QAbstractButton* headerReveal_;
    QWidget* panel_;
    QTreeWidget* table_;
    QWidget* footer_;
    QAbstractButton* extractSelected_ = nullptr;
    QAbstractButton* extractAll_ = nullptr;
    QAbstractButton* stop_ = nullptr;
    QAbstractButton* close_ = nullptr;
    design::TokenLabel* guidance_ = nullptr;
    design::TokenLabel* message_ = nullptr;
    design::TokenLabel* progress_ = nullptr;
    QPointer<QMessageBox> conflicts_;
    bool filling_ = false;
    // The tree the table shows, so that a change of the selection alone keeps its rows.
    std::optional<std::vector<ArchiveNode>> filled_;
};

} // namespace orvane
