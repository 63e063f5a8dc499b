/*
 * Decides what follows a row's problem text from the archive job's state. A path that is already
 * being quit wins over its list of blockers, so the button is not offered again while that lasts;
 * otherwise the unprotected holders give the button its title and tooltip.
 */
#include "OrvaneApp/Views/Disk/RowProblemRules.hpp"

#include <vector>

namespace orvane {

RowQuitPart rowQuitPart(const std::string& path, const std::string& name,
                        const ArchiveState& archive) {
    if (archive.quitting.contains(path)) {
        return {RowQuitPart::Kind::quitting, {}, {}, false};
    }
    const auto found = archive.blockers.find(path);
    if (found == archive.blockers.end()) {
        return {};
    }
    std::vector<const OpenFiles::Holder*> kept;
    for (const auto& holder : found->second) {
        if (!holder.isProtected) {
            kept.push_back(&holder);
        }
    }
    if (kept.empty()) {
        return {};
    }
    // A single remaining holder is named and several are counted: two holders of which one is
    // protected give "Quit " and the other's name, three unprotected ones give "Quit all 3".
    const std::string who =
        kept.size() == 1 ? kept.front()->name : "all " + std::to_string(kept.size());
    std::string list;
    for (const auto* holder : kept) {
        list += (list.empty() ? "" : "\n") + holder->text;
    }
    const bool force = archive.forceNeeded.contains(path);
    RowQuitPart part;
    part.kind = RowQuitPart::Kind::quit;
    part.force = force;
    if (force) {
        part.title = "Force quit " + who;
        part.tooltip = "Stops them at once, without asking (unsaved work in them is lost), then "
                       "archives “" +
                       name + "” again:\n" + list;
    } else {
        part.title = "Quit " + who;
        part.tooltip = "Asks them to quit, then archives “" + name + "” again:\n" + list;
    }
    return part;
}

} // namespace orvane
