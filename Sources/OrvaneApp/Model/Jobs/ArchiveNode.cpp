/*
 * Turns the flat entry list of an archive manifest into nested nodes, and hashes such nodes. The
 * builder first groups the entries by parent path, then builds recursively from the group whose
 * parent is empty, so sizes and file counts are summed on the way back up. Children are sorted at
 * each folder, while the top level keeps the manifest's order. The groups hold pointers into the
 * manifest, which must therefore outlive the builder.
 */
#include "OrvaneApp/Model/Jobs/ArchiveNode.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"

#include <QCollator>
#include <QString>
#include <algorithm>
#include <functional>
#include <map>
#include <string_view>

namespace orvane {

namespace {

using Kind = ZrkArchive::Manifest::Kind;
using Entry = ZrkArchive::Manifest::Entry;

// The file manager's comparison of names, made once per tree.
class NaturalNameOrder {
public:
    // Numeric mode puts "file2" before "file10", where a plain text comparison would do the
    // reverse.
    NaturalNameOrder() {
        collator_.setNumericMode(true);
        collator_.setCaseSensitivity(Qt::CaseInsensitive);
    }

    bool operator()(const ArchiveNode& a, const ArchiveNode& b) const {
        const bool aFolder = a.kind == Kind::folder;
        const bool bFolder = b.kind == Kind::folder;
        // Names are compared only between two folders or two entries that are not folders.
        if (aFolder != bFolder) {
            return aFolder;
        }
        return collator_.compare(QString::fromStdString(a.name), QString::fromStdString(b.name)) <
               0;
    }

private:
    QCollator collator_;
};

// "a/b/c" gives "a/b", and "a" gives the empty string, which is the key `roots` starts from.
std::string parentOf(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

class TreeBuilder {
public:
    explicit TreeBuilder(const ZrkArchive::Manifest& manifest) {
        for (const auto& entry : manifest.entries) {
            // Grouping is finished before any node is built, so a child may stand before its
            // folder in the manifest.
            byParent_[parentOf(entry.p)].push_back(&entry);
        }
    }

    std::vector<ArchiveNode> roots() const {
        std::vector<ArchiveNode> nodes;
        if (const auto top = byParent_.find(""); top != byParent_.end()) {
            for (const auto* entry : top->second) {
                nodes.push_back(build(*entry));
            }
        }
        return nodes;
    }

private:
    ArchiveNode build(const Entry& entry) const {
        ArchiveNode node;
        node.id = entry.p;
        node.name = PathUtil::lastComponent(entry.p);
        node.kind = entry.t;
        node.modified = Date(entry.m);
        switch (entry.t) {
        case Kind::folder: {
            std::vector<ArchiveNode> children;
            // A folder with no group still gets an empty child list, which sets it apart from a
            // file, whose `children` has no value.
            if (const auto listed = byParent_.find(entry.p); listed != byParent_.end()) {
                for (const auto* child : listed->second) {
                    children.push_back(build(*child));
                }
            }
            // The stable sort leaves children whose names compare equal, such as "A" and "a", in
            // manifest order.
            std::stable_sort(children.begin(), children.end(), order_);
            for (const auto& child : children) {
                // Each child is already complete here. Files of 3 and 5 bytes beside a subfolder
                // with 10 bytes in 2 files give a size of 18 and a count of 4.
                node.size += child.size;
                node.files += child.files;
            }
            node.children = std::move(children);
            break;
        }
        case Kind::file:
            node.size = entry.s;
            node.files = 1;
            break;
        case Kind::link:
        case Kind::other:
            break;
        }
        return node;
    }

    std::map<std::string, std::vector<const Entry*>, std::less<>> byParent_;
    NaturalNameOrder order_;
};

// The old seed takes part in each step, so the order of the calls affects the result.
void combine(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

} // namespace

std::vector<ArchiveNode> ArchiveNode::tree(const ZrkArchive::Manifest& manifest) {
    return TreeBuilder(manifest).roots();
}

bool ArchiveNode::inNaturalNameOrder(const ArchiveNode& a, const ArchiveNode& b) {
    // Sets up a collator for each call; a long sort is cheaper with one comparator kept
    // throughout, as the builder does.
    return NaturalNameOrder()(a, b);
}

} // namespace orvane

std::size_t
std::hash<orvane::ArchiveNode>::operator()(const orvane::ArchiveNode& node) const noexcept {
    std::size_t seed = 0;
    orvane::combine(seed, std::hash<std::string>{}(node.id));
    orvane::combine(seed, std::hash<std::string>{}(node.name));
    orvane::combine(seed, std::hash<std::string_view>{}(orvane::ZrkArchive::rawValue(node.kind)));
    orvane::combine(seed, std::hash<std::int64_t>{}(node.size));
    orvane::combine(seed, std::hash<std::int64_t>{}(node.files));
    orvane::combine(seed, std::hash<double>{}(node.modified.secondsSince1970));
    // The marker 0 or 1 tells a node without a child list from one with an empty list, as the
    // equality operator does.
    if (!node.children) {
        orvane::combine(seed, 0);
    } else {
        orvane::combine(seed, 1);
        orvane::combine(seed, node.children->size());
        for (const auto& child : *node.children) {
            orvane::combine(seed, operator()(child));
        }
    }
    return seed;
}
