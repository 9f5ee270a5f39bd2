/*
 * Case-insensitive ordering of text fields: SortNoCase orders a row, and FindNoCase
 * binary-searches a row kept in that order. Both use CompareNoCase.
 */
#include "store/CStringArrayData.h"

#include "platform/CodePage.h"

#include <algorithm>

int CompareNoCase(std::string_view a, std::string_view b) {
    std::string la = platform::LowerAscii(a);
    std::string lb = platform::LowerAscii(b);
    int c = la.compare(lb);
    // The result is reduced to -1, 0 or 1, whatever std::string::compare returned.
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int CStringArrayData::FindNoCase(std::string_view text) const {
    int low = 0;
    int high = static_cast<int>(size()) - 1;
    while (low <= high) {
        // The search needs the row in CompareNoCase order, as SortNoCase leaves it. With fields
        // equal apart from case, any one of them may be returned.
        int mid = (low + high) / 2;
        int c = CompareNoCase(text, (*this)[static_cast<std::size_t>(mid)]);
        if (c == 0)
            return mid;
        if (c < 0)
            high = mid - 1;
        else
            low = mid + 1;
    }
    return -1;
}

void CStringArrayData::SortNoCase() {
    // A stable sort keeps fields equal apart from case in their current order, so "ABC" stays
    // before "abc" if it was there.
    std::stable_sort(begin(), end(), [](const std::string& a, const std::string& b) {
        return CompareNoCase(a, b) < 0;
    });
}
