/*
 * Builds the sentences shown while items are moved, restored, deleted or uninstalled, and those
 * that tell the outcome. Each function turns the figures it is given into text and changes
 * nothing, so the caller must pass what really happened. Shared helpers keep plurals and sizes
 * alike across the sentences.
 */
#include "OrvaneApp/Model/Cleanup/RemovalText.hpp"

#include "OrvaneCore/Text/Format.hpp"

#include <algorithm>

namespace orvane::RemovalText {

namespace {

// Zero takes the plural too, as in "0 items".
std::string plural(std::int64_t count) {
    return count == 1 ? "" : "s";
}

// Sizes are never shown below zero: a volume that lost space meanwhile shows no gain.
std::string nonNegativeBytes(std::int64_t bytes) {
    return Format::bytes(std::max<std::int64_t>(bytes, 0));
}

} // namespace

std::string movingPaths(const std::string& what) {
    return "Moving \u201c" + what + "\u201d to the quarantine";
}

// The title is used only for a single item; for more, the number alone is shown and the title is
// ignored.
std::string movingProposals(std::size_t count, const std::string& firstTitle) {
    if (count == 1) {
        return movingPaths(firstTitle);
    }
    return "Moving " + std::to_string(count) + " items to the quarantine";
}

// The name matters only when one item goes back; with several it is ignored even if given.
std::string puttingBack(std::size_t count, const std::optional<std::string>& name) {
    if (count == 1) {
        return name ? "Putting \u201c" + *name + "\u201d back" : "Putting it back";
    }
    return "Putting " + std::to_string(count) + " items back";
}

std::string deletingPermanently(std::size_t count) {
    return "Deleting " + std::to_string(count) + (count == 1 ? " item" : " items") + " permanently";
}

std::string pathsMoved(const std::string& what, std::int64_t count,
                       std::optional<std::int64_t> movedBytes) {
    // Returns before the size and the hint about Quarantine, since there is nothing to put back.
    if (count <= 0) {
        return what + ": nothing was moved to quarantine.";
    }
    std::string sentence =
        what + ": " + std::to_string(count) + " item" + plural(count) + " moved to quarantine";
    // The size covers only what the executor moved, hence "from your account": items moved by the
    // administrator's way are in the count but not in these bytes. Three items with 12 kB from the
    // executor read "3 items moved to quarantine (12 kB from your account)".
    if (movedBytes) {
        sentence += " (" + nonNegativeBytes(*movedBytes) + " from your account)";
    }
    return sentence + ". You can put " + (count == 1 ? "it" : "them") + " back from Quarantine.";
}

std::string proposalsNotMoved(std::size_t asked) {
    if (asked == 1) {
        return "The item was not moved to quarantine.";
    }
    return "None of the " + std::to_string(asked) + " items was moved to quarantine.";
}

// Here and in the next two functions, the words for the action open the sentence, so they must
// read well as its start.
std::string hasToWait(const std::string& what) {
    return what +
           " has to wait: the previous cleanup action is still finishing. Try again in a moment.";
}

std::string dataRemoved(const std::string& what) {
    return what + ": Kestrin's data was removed, so nothing was changed. Quit Kestrin to finish "
                  "uninstalling.";
}

// The 5 minutes are plain text here, so they must be changed together with the time a confirmation
// lasts.
std::string confirmationExpired(const std::string& what) {
    return what + " was not moved: it waited longer than 5 minutes, so its confirmation expired. "
                  "Confirm it again to move it.";
}

// The noun follows the total and not the number restored: 1 of 3 gives "Restored 1 of 3 items."
// Conflicts are counted by location and add a second sentence only when there are some.
std::string restored(std::size_t restoredCount, std::size_t total, std::size_t conflicts) {
    std::string sentence = "Restored " + std::to_string(restoredCount) + " of " +
                           std::to_string(total) + " item" +
                           plural(static_cast<std::int64_t>(total)) + ".";
    if (conflicts > 0) {
        sentence += " " + std::to_string(conflicts) + " original location" +
                    (conflicts == 1 ? " was" : "s were") +
                    " occupied, so the restored copy was placed beside it.";
    }
    return sentence;
}

std::string purged(std::size_t count, const std::optional<RecoveredSpace>& recovered) {
    std::string sentence = "Permanently removed " + std::to_string(count) + " quarantined item" +
                           plural(static_cast<std::int64_t>(count)) + ".";
    // Without a measurement the text stops at the count. With one, the measured change stands
    // beside the expected size, as the two can differ; a measured loss is shown as zero.
    if (recovered) {
        sentence += " Free space changed by " + nonNegativeBytes(recovered->measuredGain) +
                    " (expected about " + nonNegativeBytes(recovered->expected) + ").";
        // The caveat is appended as it stands, so it has to be a complete sentence.
        if (recovered->caveat) {
            sentence += " " + *recovered->caveat;
        }
    }
    return sentence;
}

std::string quittingBeforeRemoval(const std::string& name, bool force) {
    return std::string(force ? "Forcing " : "Asking ") + name + " to quit before it is removed";
}

// The two cases need different advice: after a failed force the user is sent to the system
// monitor, while an app that was only asked may still be running in the background or waiting for
// an answer.
std::string didNotQuit(const std::string& name, bool force) {
    if (force) {
        return name + " could not be forced to quit, so it was not removed. Quit it from "
                      "the system monitor, then delete it again.";
    }
    return name + " did not quit, so nothing was removed. Some apps keep running in the "
                  "background (in the panel or tray) or wait for an answer in their own window.";
}

std::string removedByItsManager(const std::string& name, const AppInstallation& installation) {
    // The hint starts with its own space and is empty when the installation has no removal
    // command, so the sentences below can append it either way.
    const auto command = removalCommand(installation);
    const std::string how = command ? " Remove it with: " + commandLine(*command) : "";
    switch (installation.kind) {
    case AppInstallKind::package:
        return name + " is part of the package " + installation.name +
               ", which only the package manager removes; nothing was moved." + how;
    case AppInstallKind::snap:
        return name + " is the snap " + installation.name +
               ", which only snap removes; nothing was moved." + how;
    // These kinds have no outside manager to point to here, so they leave the switch for the short
    // closing sentence, which gives no command.
    case AppInstallKind::flatpak:
    case AppInstallKind::program:
        break;
    }
    return name + " was not removed.";
}

std::string uninstalling(const std::string& name) {
    return "Uninstalling " + name + " with flatpak";
}

std::string uninstalled(const std::string& name, const AppInstallation& installation) {
    return name + " (" + installation.name + ") was uninstalled by flatpak.";
}

// A missing exit status means that flatpak never ran, which is a different cause from any status
// it returned, zero included.
std::string notUninstalled(const std::string& name, const AppInstallation& installation,
                           std::optional<std::int32_t> exitStatus) {
    const std::string why = exitStatus
                                ? "flatpak stopped with status " + std::to_string(*exitStatus)
                                : std::string("flatpak could not be run");
    // Offers the same command for the user to run by hand, if one is known for this installation.
    const auto command = removalCommand(installation);
    return name + " was not uninstalled: " + why + ". Nothing was removed." +
           (command ? " You can run it yourself: " + commandLine(*command) : "");
}

// Any status but 0 is reported with its number, and the free space is still told after it, because
// a tool that failed may have freed some. Unlike the purge sentence, it gives no expected size or
// caveat.
std::string toolRun(const std::string& title, std::int32_t exitStatus,
                    const std::optional<RecoveredSpace>& recovered) {
    std::string sentence = title + ": " +
                           (exitStatus == 0 ? std::string("finished")
                                            : "exited with status " + std::to_string(exitStatus)) +
                           ".";
    if (recovered) {
        sentence += " Free space changed by " + nonNegativeBytes(recovered->measuredGain) + ".";
    }
    return sentence;
}

} // namespace orvane::RemovalText
