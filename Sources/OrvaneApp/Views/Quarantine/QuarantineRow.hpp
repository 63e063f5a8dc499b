#pragma once
// One item of the user quarantine: its kind's symbol, name and path, when it was moved (or that
// it stayed too long), its size, and "Put back" and delete-for-good buttons; while it is put
// back or deleted, a busy label in their place, dimmed and taking no clicks. Where the desktop
// animates, a change of that busy state eases the dimming in or out.

#include "OrvaneApp/Design/DimmingFade.hpp"
#include "OrvaneStorage/Quarantine/QuarantinedItem.hpp"

#include <QWidget>
#include <optional>
#include <vector>

class QAbstractButton;
class QGraphicsOpacityEffect;

namespace orvane {

struct QuarantineRowContent {
    QuarantinedItem item;
    // The path with the home folder written as "~".
    std::string path;
    // The clock time, or "over … days" when it stayed too long.
    std::string time;
    bool expired = false;
    bool restoring = false;
    bool purging = false;
    bool actionsDisabled = false;
};

class QuarantineRow : public QWidget {
    Q_OBJECT

public:
    // Where the dimming stands; a rebuild hands it from a row to the one that replaces it.
    using Fade = design::DimmingFade::Position;

    static constexpr int fadeMilliseconds = design::DimmingFade::milliseconds;

    // `previous` is the fade of the row this one replaces, if any.
    explicit QuarantineRow(const QuarantineRowContent& content,
                           std::optional<Fade> previous = std::nullopt, QWidget* parent = nullptr);

    const QuarantineRowContent& content() const { return content_; }
    // Null while the row is busy.
    QAbstractButton* putBackButton() const { return putBack_; }
    QAbstractButton* deleteButton() const { return delete_; }

    Fade fade() const { return fade_->position(); }
    // The opacity of the dimmed parts (symbol, texts, time and size) as drawn now.
    double partsOpacity() const { return fade_->shown(); }
    // Runs while the dimming eases to its new state.
    QVariantAnimation& fadeAnimation() { return fade_->animation(); }

signals:
    void putBackRequested();
    void deleteRequested();

private:
    void applyOpacity(double opacity);

    QuarantineRowContent content_;
    std::vector<QGraphicsOpacityEffect*> dimmed_;
    design::DimmingFade* fade_ = nullptr;
    QAbstractButton* putBack_ = nullptr;
    QAbstractButton* delete_ = nullptr;
};

} // namespace orvane
