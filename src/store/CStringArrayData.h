#pragma once
// One row of text fields (CP932 byte strings): the row of every CSV table and
// of fetched lists. Rows are values; only the rows of a loaded fetched list
// are shared, read-only, with the search results that list them.
#include <string>
#include <string_view>
#include <vector>

class CStringArrayData : public std::vector<std::string> {
public:
    using std::vector<std::string>::vector;

    // Index of `text` in a row kept in case-insensitive order, or -1.
    int FindNoCase(std::string_view text) const;
    // Rebuilds the row in case-insensitive order (stable for equal fields).
    void SortNoCase();
};

// Case-insensitive comparison of ASCII letters, double-byte aware: <0, 0, >0.
int CompareNoCase(std::string_view a, std::string_view b);
