#pragma once
// Wrapped text that holds at most a given number of lines: what does not fit ends the last
// line with an ellipsis, and the whole text stays available as the tooltip and to assistive
// technologies. Parts of the text may carry their own colour and weight.

#include "OrvaneApp/Design/Theme.hpp"

#include <QWidget>
#include <map>
#include <optional>
#include <vector>

class QTextLayout;

namespace orvane::design {

class LineLimitedText : public QWidget {
    Q_OBJECT

public:
    // A part of the text; one without a colour takes the widget's.
    struct Run {
        QString text;
        std::optional<DynamicColour> colour;
        QFont::Weight weight = QFont::Normal;
    };

    // `extraLeading` is added between lines.
    LineLimitedText(const QFont& font, DynamicColour colour, int maximumLines,
                    qreal extraLeading = 0, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    void setRuns(std::vector<Run> runs);

    int maximumLines() const { return maximumLines_; }
    // The lines drawn at the current width, and whether text was left out of them.
    int shownLineCount() const;
    bool isTruncated() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Lines {
        int count = 0;
        bool truncated = false;
        int height = 0;
    };

    void textChanged();
    void prepare(QTextLayout& layout, const QString& text, int offset) const;
    Lines measure(int width) const;

    DynamicColour colour_;
    int maximumLines_;
    qreal extraLeading_;
    std::vector<Run> runs_;
    mutable std::map<int, Lines> measured_;
};

} // namespace orvane::design
