#pragma once
// Renders of the pieces of the Clean up list on the screen model: proposal rows collapsed and
// with their evidence open, the review sheet after its dry run, the blockers line of an item
// held by running applications, and the developer tools' card collapsed and open.

#include <QSize>
#include <QWidget>
#include <memory>

namespace orvane::screens {

inline constexpr QSize proposalRowsSize{960, 580};
inline constexpr QSize proposalExpandedSize{960, 504};
inline constexpr QSize reviewSheetSize{640, 560};
inline constexpr QSize blockersLineSize{720, 200};
inline constexpr QSize toolsCardSize{900, 120};
inline constexpr QSize toolsCardOpenSize{900, 740};

std::unique_ptr<QWidget> buildProposalRows();
std::unique_ptr<QWidget> buildProposalExpanded();
std::unique_ptr<QWidget> buildReviewSheet();
std::unique_ptr<QWidget> buildBlockersLine();
std::unique_ptr<QWidget> buildToolsCard(bool expanded);

} // namespace orvane::screens
