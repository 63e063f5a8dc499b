#pragma once
// A confirmation box wide enough for the one line that must read whole. A message box sizes
// itself for short sentences and wraps the rest, so a path in its message would be broken
// across lines, often inside a name.

class QMessageBox;
class QString;

namespace orvane {

// Makes `box` at least as wide as `line` set in its informative text's font, up to the width a
// box can take on its screen; a longer line still wraps.
void widenToShow(QMessageBox& box, const QString& line);

} // namespace orvane
