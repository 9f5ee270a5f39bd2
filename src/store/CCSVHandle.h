#pragma once
// A table of rows read from a CSV file: CP932 text, every line ending in
// CR LF (text after the last CR LF is ignored), fields separated by commas,
// quoted fields with doubled quotes inside; unquoted fields are read too.
//
// Reading streams the file: only the rows kept are held in memory, however
// large the file is. A line longer than kMaxLineBytes gives no row (no row
// this program writes comes near it), so a hostile file cannot make a reader
// hold it whole; a reader of a file from outside sets a byte limit as well,
// so that the rows it keeps are bounded in bytes and not only in number.
#include "store/CStringArrayData.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CCSVHandle : public std::vector<CStringArrayData> {
public:
    static constexpr std::size_t kMaxLineBytes = 1 << 20;
    static constexpr int kNoLimit = 2147483647;

    CCSVHandle() = default;
    virtual ~CCSVHandle() = default;

    // Empties the table, then reads the file line by line until it holds more
    // rows than `rowLimit` (so a limit of N keeps at most N + 1 rows), or
    // until the bytes read pass the byte limit (the rows of whole lines read
    // before it are kept). False when the file cannot be opened.
    virtual bool Read(const std::string& path, int rowLimit);
    // The bytes Read takes from a file at most; negative: no limit.
    void SetByteLimit(std::int64_t bytes) { m_byteLimit = bytes; }
    // Room each parsed row keeps for fields its reader appends afterwards, so
    // a table of a million rows is not one growth step larger than it needs.
    void SetSpareFields(std::size_t fields) { m_spareFields = fields; }
    // Parses one line and appends its row; a line with an unterminated quoted
    // field appends nothing.
    virtual void ParseLine(std::string_view line);

private:
    std::int64_t m_byteLimit = -1;
    std::size_t m_spareFields = 0;
};
