/*
 * Parses and formats 64-bit integers, splits search text into include and exclude keywords,
 * compares rows field by field and fills a row list from an IPv4 lookup.
 */
#include "store/TextUtil.h"

#include "platform/HostAddress.h"

#include <limits>

std::string FormatInt64(std::int64_t value) {
    return std::to_string(value);
}

std::int64_t ParseInt64(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    // An optional sign is taken, then digits up to the first non-digit; no whitespace is skipped,
    // and empty or sign-only text gives 0.
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    std::uint64_t magnitude = 0;
    const std::uint64_t limit =
        negative ? static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1
                 : static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        auto digit = static_cast<unsigned>(text[i] - '0');
        // Overflow saturates: "9223372036854775808" gives the int64 maximum. With "-" the limit is
        // one higher, so the minimum is returned without negating an overflowing value.
        if (magnitude > (limit - digit) / 10) {
            magnitude = limit;
            break;
        }
        magnitude = magnitude * 10 + digit;
    }
    if (negative)
        return magnitude == limit ? std::numeric_limits<std::int64_t>::min()
                                  : -static_cast<std::int64_t>(magnitude);
    return static_cast<std::int64_t>(magnitude);
}

void SplitKeywords(std::string_view text, std::vector<std::string>& include,
                   std::vector<std::string>& exclude) {
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t space = text.find(' ', start);
        std::string_view piece = text.substr(
            start, space == std::string_view::npos ? std::string_view::npos : space - start);
        // Pieces are cut at each single space, and those under two characters, including a lone
        // "-", are dropped. So "ab -cd e" adds "ab" to include and "cd" to exclude. Both vectors
        // are appended to, never cleared.
        if (piece.size() >= 2) {
            if (piece[0] == '-')
                exclude.emplace_back(piece.substr(1));
            else
                include.emplace_back(piece);
        }
        if (space == std::string_view::npos)
            break;
        start = space + 1;
    }
}

bool SameFields(const CStringArrayData& a, const CStringArrayData& b) {
    return static_cast<const std::vector<std::string>&>(a) ==
           static_cast<const std::vector<std::string>&>(b);
}

bool GetHostAddresses(const std::string& name, CStringArrayData& list) {
    std::vector<std::string> found;
    bool ok = platform::ResolveIPv4(name, found);
    // `list` is replaced by whatever was found, even when the lookup fails.
    list.assign(found.begin(), found.end());
    return ok;
}
