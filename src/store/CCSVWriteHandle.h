#pragma once
// A CSV table that can be written: every field quoted, quotes doubled, CR LF
// after every row, CP932, no byte-order mark.
//
// A file is never left half-written: the rows go to a temporary file in the
// same folder, which replaces the target only once it is complete and synced.
// A failed write leaves the old file as it was.
#include "store/CCSVHandle.h"

#include <string>

class CCSVWriteHandle : public CCSVHandle {
public:
    // Writes every row to `path`; false when anything fails.
    virtual bool WriteFile(const std::string& path);
    // The bytes of the table as written.
    std::string FormatRows() const;
};
