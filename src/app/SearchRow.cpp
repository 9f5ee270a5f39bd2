/*
 * Reads the fields of a fetched list row once into named members, and formats the node the row
 * came from.
 */
#include "app/SearchRow.h"

#include "platform/HostAddress.h"
#include "protocol/MessageFields.h"
#include "store/ListRow.h"
#include "store/TextUtil.h"

SearchRow SearchRow::Parse(const CStringArrayData& row) {
    using namespace listrow;
    SearchRow parsed;
    parsed.fields = row;
    // A short row is still parsed; `complete` is what tells a caller whether it holds every field
    // a download needs.
    parsed.complete = row.size() >= kFieldCount;
    parsed.name = Get(row, kName);
    parsed.sizeText = Get(row, kSize);
    parsed.size = ParseInt64(parsed.sizeText);
    parsed.path = Get(row, kPath);
    parsed.time = Get(row, kTime);
    parsed.port = ReadNumber32(Get(row, kPort));
    parsed.nickname = Get(row, kNickname);
    parsed.controlHost = Get(row, kHost);
    return parsed;
}

std::string SearchRow::NodeText() const {
    return nickname + " ( " + platform::JoinHostPort(controlHost, port) + " )";
}
