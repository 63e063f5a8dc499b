/*
 * Lays the text out in two places that must agree: measure() finds the line count, height and
 * truncation for the hints, queries and tooltip, and paintEvent() lays out again to draw. Both set
 * up their layouts through prepare(), so they wrap alike. Measurements are kept per width in
 * measured_, which has to be cleared whenever the runs or the font change, before a size is asked
 * for again. When text is left over, paintEvent() replaces the last line with the longest piece
 * that still fits in front of an ellipsis.
 */
#include "OrvaneApp/Design/LineLimitedText.hpp"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace orvane::design {

namespace {

const QString ellipsis = QStringLiteral("…");

// A wrapped width no line could reach: the text laid out on one line.
constexpr qreal unlimitedWidth = 1e6;

} // namespace

// A maximum below 1 is raised to 1, so a text that is not empty keeps a line that can carry the
// ellipsis.
LineLimitedText::LineLimitedText(const QFont& font, DynamicColour colour, int maximumLines,
                                 qreal extraLeading, QWidget* parent)
    : QWidget(parent), colour_(colour), maximumLines_(std::max(1, maximumLines)),
      extraLeading_(extraLeading) {
    setFont(font);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QString LineLimitedText::text() const {
    QString joined;
    for (const Run& run : runs_) {
        joined += run.text;
    }
    return joined;
}

void LineLimitedText::setText(const QString& text) {
    // An empty text becomes no runs at all, not one empty run: minimumSizeHint() asks for no
    // height only when runs_ is empty.
    setRuns(text.isEmpty() ? std::vector<Run>{} : std::vector<Run>{Run{text, std::nullopt}});
}

void LineLimitedText::setRuns(std::vector<Run> runs) {
    const auto same = [](const Run& left, const Run& right) {
        return left.text == right.text && left.weight == right.weight &&
               left.colour == right.colour;
    };
    // Equal runs stop here, so setting the same content again costs no new layout or repaint.
    if (std::equal(runs.begin(), runs.end(), runs_.begin(), runs_.end(), same)) {
        return;
    }
    runs_ = std::move(runs);
    textChanged();
}

void LineLimitedText::textChanged() {
    // This comes first because isTruncated() below reads the cache and would otherwise answer for
    // the old text.
    measured_.clear();
    setAccessibleName(text());
    setToolTip(isTruncated() ? text() : QString());
    updateGeometry();
    update();
}

// `offset` is where `text` begins within the joined runs, so that a tail of the text keeps its
// formats. With runs of 6 and 5 characters and offset 6, the first run ends at 0 and is skipped,
// and the second covers 0 to 5. Ranges are cut to the length of `text`, since a shortened tail
// ends before its runs do.
void LineLimitedText::prepare(QTextLayout& layout, const QString& text, int offset) const {
    layout.setText(text);
    layout.setFont(font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QList<QTextLayout::FormatRange> formats;
    int position = -offset;
    for (const Run& run : runs_) {
        const int start = std::max(0, position);
        const int end = std::min(static_cast<int>(text.size()),
                                 position + static_cast<int>(run.text.size()));
        position += static_cast<int>(run.text.size());
        if (end <= start || (!run.colour && run.weight == QFont::Normal)) {
            continue;
        }
        QTextLayout::FormatRange range;
        range.start = start;
        range.length = end - start;
        if (run.colour) {
            range.format.setForeground(run.colour->resolve(*this));
        }
        if (run.weight != QFont::Normal) {
            range.format.setFontWeight(run.weight);
        }
        formats.append(range);
    }
    layout.setFormats(formats);
}

LineLimitedText::Lines LineLimitedText::measure(int width) const {
    if (const auto known = measured_.find(width); known != measured_.end()) {
        return known->second;
    }
    const QString full = text();
    Lines lines;
    // With no text or no room the result stays at zero lines, zero height and not truncated.
    if (!full.isEmpty() && width > 0) {
        QTextLayout layout;
        prepare(layout, full, 0);
        layout.beginLayout();
        qreal y = 0;
        int end = 0;
        while (lines.count < maximumLines_) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) {
                break;
            }
            line.setLineWidth(width);
            // The extra leading counts from the second line on: three lines of 20 with 4 extra
            // give 20 + 24 + 24 = 68.
            y += line.height() + (lines.count > 0 ? extraLeading_ : 0);
            end = line.textStart() + line.textLength();
            ++lines.count;
        }
        layout.endLayout();
        // Only leftover text that would be visible counts as truncated; trailing spaces or line
        // breaks do not bring an ellipsis.
        lines.truncated = !full.mid(end).trimmed().isEmpty();
        lines.height = static_cast<int>(std::ceil(y));
    }
    // Layouts ask for the same few widths over and over; a handful is plenty to keep.
    if (measured_.size() >= 8) {
        measured_.clear();
    }
    measured_.emplace(width, lines);
    return lines;
}

int LineLimitedText::shownLineCount() const {
    return measure(contentsRect().width()).count;
}

bool LineLimitedText::isTruncated() const {
    return measure(contentsRect().width()).truncated;
}

int LineLimitedText::heightForWidth(int width) const {
    const QMargins margins = contentsMargins();
    // Text wraps inside the margins, so the side margins come off before measuring and the top and
    // bottom ones are added to the result.
    return measure(width - margins.left() - margins.right()).height + margins.top() +
           margins.bottom();
}

QSize LineLimitedText::sizeHint() const {
    const QMargins margins = contentsMargins();
    // Wide enough for a readable line, narrow enough that a long text never asks a row for
    // its whole length.
    constexpr int preferredLineWidth = 360;
    const int natural =
        static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(text())));
    const int width = std::min(natural, preferredLineWidth) + margins.left() + margins.right();
    // The height belongs to the capped width: a text 900 wide asks for 360 plus margins and the
    // height it needs when wrapped there.
    return {width, heightForWidth(width)};
}

QSize LineLimitedText::minimumSizeHint() const {
    const QMargins margins = contentsMargins();
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(ellipsis) * 4 + margins.left() + margins.right(),
            runs_.empty() ? 0 : metrics.height() + margins.top() + margins.bottom()};
}

void LineLimitedText::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A new width can cut text off or make room for it, so the tooltip is decided again.
    setToolTip(isTruncated() ? text() : QString());
}

void LineLimitedText::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A palette change keeps the measurements, since colours do not affect wrapping; a new font
    // makes them all wrong.
    if (event->type() == QEvent::FontChange) {
        measured_.clear();
        updateGeometry();
    }
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) {
        update();
    }
}

void LineLimitedText::paintEvent(QPaintEvent*) {
    const QString full = text();
    const QRect area = contentsRect();
    if (full.isEmpty() || area.width() <= 0) {
        return;
    }
    QPainter painter(this);
    painter.setPen(colour_.resolve(*this));
    QTextLayout layout;
    prepare(layout, full, 0);
    layout.beginLayout();
    qreal y = 0;
    // These lines refer to `layout`, which therefore has to live until they are drawn.
    std::vector<QTextLine> lines;
    while (static_cast<int>(lines.size()) < maximumLines_) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(area.width());
        line.setPosition(QPointF(0, y));
        y += line.height() + extraLeading_;
        lines.push_back(line);
    }
    layout.endLayout();
    if (lines.empty()) {
        return;
    }
    const QPointF origin = area.topLeft();
    const QTextLine& last = lines.back();
    const int lastStart = last.textStart();
    const bool truncated = !full.mid(lastStart + last.textLength()).trimmed().isEmpty();
    // When truncated, the last line is skipped here because it is drawn below with its ellipsis.
    for (std::size_t index = 0; index + (truncated ? 1 : 0) < lines.size(); ++index) {
        lines[index].draw(&painter, origin);
    }
    if (!truncated) {
        return;
    }
    // The last line: as much of the rest as fits on it before the ellipsis.
    const QString rest = full.mid(lastStart);
    const auto candidate = [&](qsizetype length) {
        // Never cuts between the two halves of a surrogate pair; the whole character is dropped
        // instead.
        if (length > 0 && length < rest.size() && rest.at(length - 1).isHighSurrogate()) {
            --length;
        }
        QString kept = rest.left(length);
        // Spaces before the cut go, so the ellipsis follows the last word directly.
        while (!kept.isEmpty() && kept.back().isSpace()) {
            kept.chop(1);
        }
        return kept + ellipsis;
    };
    // A piece fits when the first line of its own layout takes in all of it, ellipsis included. It
    // is laid out with the runs' weights, because bold text needs more room.
    const auto fits = [&](const QString& shown) {
        QTextLayout trial;
        prepare(trial, shown, lastStart);
        trial.beginLayout();
        QTextLine line = trial.createLine();
        line.setLineWidth(area.width());
        const bool whole = line.textLength() == shown.size();
        trial.endLayout();
        return whole;
    };
    qsizetype low = 0;
    qsizetype high = rest.size();
    while (low < high) {
        // Finds the longest length that fits. Rounding up matters: with low 4 and high 5 the
        // middle is 5, while rounding down would give 4 and repeat forever once 4 fits. If nothing
        // fits, low stays 0 and the ellipsis stands alone.
        const qsizetype middle = (low + high + 1) / 2;
        if (fits(candidate(middle))) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    QTextLayout ending;
    prepare(ending, candidate(low), lastStart);
    ending.beginLayout();
    QTextLine line = ending.createLine();
    // The ending is already chosen, so it must not wrap again: in a very narrow widget even the
    // bare ellipsis stays on this line.
    line.setLineWidth(unlimitedWidth);
    line.setPosition(last.position());
    ending.endLayout();
    line.draw(&painter, origin);
}

} // namespace orvane::design
