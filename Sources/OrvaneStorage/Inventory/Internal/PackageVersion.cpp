/*
 * Compares two versions by cutting each into epoch, upstream and revision and comparing these in
 * that order, the first difference deciding. All three go through the same routine, which walks
 * both texts together and switches between character runs and numbers. Only the sign of a result
 * has a meaning, not its size.
 */
#include "OrvaneStorage/Inventory/Internal/PackageVersion.hpp"

namespace orvane::PackageVersion {
namespace {

bool isDigit(char character) {
    return character >= '0' && character <= '9';
}

bool isLetter(char character) {
    return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z');
}

// The weight of one character outside a run of digits; the end of the text weighs 0.
int weight(char character) {
    // The resulting order is "~" (-1), the end or a digit (0), letters (65 to 122), then other
    // characters (from 256). The cast keeps bytes above 127 from turning negative.
    if (character == '~') {
        return -1;
    }
    if (isLetter(character)) {
        return character;
    }
    return static_cast<unsigned char>(character) + 256;
}

// One part (upstream or revision): alternating runs of other characters and of digits.
int compareParts(std::string_view a, std::string_view b) {
    while (!a.empty() || !b.empty()) {
        while ((!a.empty() && !isDigit(a.front())) || (!b.empty() && !isDigit(b.front()))) {
            // A side that has ended or reached a digit weighs 0. For "1.0~rc1" against "1.0" the
            // rest is "~rc1" against nothing, so -1 against 0 makes the first older.
            const int left = a.empty() || isDigit(a.front()) ? 0 : weight(a.front());
            const int right = b.empty() || isDigit(b.front()) ? 0 : weight(b.front());
            if (left != right) {
                return left - right;
            }
            a.remove_prefix(a.empty() || isDigit(a.front()) ? 0 : 1);
            b.remove_prefix(b.empty() || isDigit(b.front()) ? 0 : 1);
        }
        // Leading zeros do not count, so "1.05" equals "1.5", and a missing number equals 0.
        while (!a.empty() && a.front() == '0') {
            a.remove_prefix(1);
        }
        while (!b.empty() && b.front() == '0') {
            b.remove_prefix(1);
        }
        // Numbers are compared without converting them, so a long run cannot overflow. For 10
        // against 9 the first difference is negative, but the digit left over in 10 decides first.
        int firstDifference = 0;
        while (!a.empty() && isDigit(a.front()) && !b.empty() && isDigit(b.front())) {
            if (firstDifference == 0) {
                firstDifference = a.front() - b.front();
            }
            a.remove_prefix(1);
            b.remove_prefix(1);
        }
        // The longer run of digits is the greater number.
        if (!a.empty() && isDigit(a.front())) {
            return 1;
        }
        if (!b.empty() && isDigit(b.front())) {
            return -1;
        }
        if (firstDifference != 0) {
            return firstDifference;
        }
    }
    return 0;
}

struct Parts {
    std::string_view epoch;
    std::string_view upstream;
    std::string_view revision;
};

// The epoch ends at the first colon and the revision starts after the last hyphen: "1:2.0-3-4"
// gives "1", "2.0-3" and "4". A missing part stays empty and compares equal to "0", so "1.0"
// equals "0:1.0-0".
Parts partsOf(std::string_view version) {
    Parts parts;
    if (const auto colon = version.find(':'); colon != std::string_view::npos) {
        parts.epoch = version.substr(0, colon);
        version.remove_prefix(colon + 1);
    }
    if (const auto hyphen = version.rfind('-'); hyphen != std::string_view::npos) {
        parts.revision = version.substr(hyphen + 1);
        version = version.substr(0, hyphen);
    }
    parts.upstream = version;
    return parts;
}

} // namespace

int compare(std::string_view a, std::string_view b) {
    const Parts left = partsOf(a);
    const Parts right = partsOf(b);
    // The epoch outranks the rest: "1:1.0" is newer than "2.0".
    if (const int epochs = compareParts(left.epoch, right.epoch); epochs != 0) {
        return epochs;
    }
    if (const int upstreams = compareParts(left.upstream, right.upstream); upstreams != 0) {
        return upstreams;
    }
    return compareParts(left.revision, right.revision);
}

} // namespace orvane::PackageVersion
