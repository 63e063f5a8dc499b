#pragma once
// The "Archive", "Compress" and "Delete" buttons of one path. The caller decides the refusals;
// the buttons show them (disabled, with the refusal as tooltip), start archiving and
// compressing through the model and hand "Delete" to the caller, which as a rule asks first.
// With every action refused the row shows nothing at all.

#include "OrvaneApp/Model/Shell/ActionArea.hpp"

#include <QWidget>
#include <functional>
#include <optional>
#include <string>

class QAbstractButton;

namespace orvane {

class AppModel;

struct FileActionInputs {
    std::string path;
    std::string name;
    std::optional<std::string> archiveRefusal;
    std::optional<std::string> compressRefusal;
    std::optional<std::string> deleteRefusal;
    bool mini = true;
    bool deleteProminent = false;
    // The screen whose banner tells how an archive or compression asked here ended.
    ActionArea area = ActionArea::disk;
};

class FileActionButtons : public QWidget {
    Q_OBJECT

public:
    FileActionButtons(AppModel& model, FileActionInputs inputs, std::function<void()> onDelete,
                      QWidget* parent = nullptr);

    // Null when the row shows nothing.
    QAbstractButton* archiveButton() const { return archive_; }
    QAbstractButton* compressButton() const { return compress_; }
    QAbstractButton* deleteButton() const { return delete_; }

private:
    QAbstractButton* archive_ = nullptr;
    QAbstractButton* compress_ = nullptr;
    QAbstractButton* delete_ = nullptr;
};

} // namespace orvane
