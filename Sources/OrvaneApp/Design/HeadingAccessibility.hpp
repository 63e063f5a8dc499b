#pragma once
// Headings for assistive technologies: a label marked as a heading is announced with the
// heading role (card titles, page titles, eyebrows) instead of as plain text.

class QLabel;

namespace orvane::design {

// Marks `label` as a heading. The accessibility factory that answers for marked labels is
// installed once per application, on first use.
void markAsHeading(QLabel& label);

} // namespace orvane::design
