#pragma once
// A row of a fetched list as the download actions see it: its fields read
// once, where the row is picked (the search page, a line command, the web
// page), so no action reads the CSV fields again. The fields themselves
// travel on unchanged in the request to the peer.
#include "store/CStringArrayData.h"

#include <cstdint>
#include <string>

struct SearchRow {
    CStringArrayData fields; // as fetched, sent back as they came
    bool complete = false;   // holds the seven fields a download needs
    std::string name;        // field 0, the file name the peer gave
    std::string sizeText;    // field 1, the size as the peer wrote it
    std::int32_t port = 0;   // field 4, the peer's file port (0: up request only)
    std::string controlHost; // field 6, the control connection it came through

    static SearchRow Parse(const CStringArrayData& row);
};
