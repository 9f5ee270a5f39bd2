#include "app/SearchRow.h"

#include "protocol/MessageFields.h"

SearchRow SearchRow::Parse(const CStringArrayData& row) {
    SearchRow parsed;
    parsed.fields = row;
    parsed.complete = row.size() >= 7;
    if (!row.empty())
        parsed.name = row[0];
    if (row.size() > 1)
        parsed.sizeText = row[1];
    if (row.size() > 4)
        parsed.port = ReadNumber32(row[4]);
    if (row.size() > 6)
        parsed.controlHost = row[6];
    return parsed;
}
