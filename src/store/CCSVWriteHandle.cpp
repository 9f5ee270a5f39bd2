/*
 * Writes the table by formatting every row into one string and handing it to WriteFileReplacing.
 */
#include "store/CCSVWriteHandle.h"

#include "store/FileUtil.h"

bool CCSVWriteHandle::WriteFile(const std::string& path) {
    return WriteFileReplacing(path, FormatRows());
}

std::string CCSVWriteHandle::FormatRows() const {
    std::string out;
    for (const CStringArrayData& row : *this) {
        bool first = true;
        for (const std::string& field : row) {
            if (!first)
                out += ',';
            first = false;
            out += '"';
            // Each quote is emitted twice, so a"b becomes "a""b"; commas and line breaks are kept
            // as they are inside the quotes.
            for (char c : field) {
                out += c;
                if (c == '"')
                    out += '"';
            }
            out += '"';
        }
        out += "\r\n";
    }
    return out;
}
