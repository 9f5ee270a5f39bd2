#pragma once
// The fields of a row of a shared or fetched list, by name: the one place
// that knows their order. Every other layer reads a row through these.
//
//   0 file name   1 size   2 path on the sharing node   3 time
//   4 the sharing node's file port   5 its nickname   6 its host (the
//   control connection the list came through)
//
// A row may hold fewer fields than these (a peer wrote them); a missing
// field reads as empty.
#include "store/CStringArrayData.h"

#include <cstddef>
#include <string>

namespace listrow {

enum Field : std::size_t {
    kName = 0,
    kSize = 1,
    kPath = 2,
    kTime = 3,
    kPort = 4,
    kNickname = 5,
    kHost = 6,
    kFieldCount = 7, // a row that holds all of them can be downloaded
};

inline const std::string& Get(const CStringArrayData& row, Field field) {
    static const std::string none;
    return field < row.size() ? row[field] : none;
}

} // namespace listrow
