/*
 * Decides the button states by one shared order of checks: the refusal, then a running job, then
 * the ordinary tooltip.
 */
#include "OrvaneApp/Views/Disk/FileActionRules.hpp"

namespace orvane {

namespace {

FileActionButtonState buttonState(const std::optional<std::string>& refusal, bool jobRuns,
                                  const char* busyTip, const char* tip) {
    // The refusal comes first because it concerns the item itself: waiting for the job to end
    // would not enable the button.
    if (refusal) {
        return {false, *refusal};
    }
    if (jobRuns) {
        return {false, busyTip};
    }
    return {true, tip};
}

} // namespace

bool showsFileActions(const std::optional<std::string>& archiveRefusal,
                      const std::optional<std::string>& compressRefusal,
                      const std::optional<std::string>& deleteRefusal) {
    // One action left is enough to show the row, with the refused ones disabled in it.
    return !(archiveRefusal && compressRefusal && deleteRefusal);
}

FileActionButtonState archiveButton(const std::optional<std::string>& refusal, bool archiving) {
    return buttonState(refusal, archiving, FileActionText::archiveBusy, FileActionText::archiveTip);
}

FileActionButtonState compressButton(const std::optional<std::string>& refusal, bool compressing) {
    return buttonState(refusal, compressing, FileActionText::compressBusy,
                       FileActionText::compressTip);
}

FileActionButtonState deleteButton(const std::optional<std::string>& refusal) {
    // With false for the running job the busy text is never used.
    return buttonState(refusal, false, "", FileActionText::deleteTip);
}

} // namespace orvane
