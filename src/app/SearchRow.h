#pragma once
// A row of a fetched list as the download actions and the front ends see it:
// its fields read once, where the row is picked (the search page, a line
// command, the web page), so nothing reads the CSV fields again. The fields
// themselves travel on unchanged in the request to the peer.
#include "store/CStringArrayData.h"

#include <cstdint>
#include <string>

struct SearchRow {
    CStringArrayData fields; // as fetched, sent back as they came
    bool complete = false;   // holds the seven fields a download needs
    std::string name;        // the file name the peer gave
    std::string sizeText;    // the size as the peer wrote it
    std::int64_t size = 0;   // the same as a number (0 when it is none)
    std::string path;        // the file's path on the peer
    std::string time;        // the time the peer wrote
    std::int32_t port = 0;   // the peer's file port (0: up request only)
    std::string nickname;    // the peer's nickname
    std::string controlHost; // the control connection it came through

    static SearchRow Parse(const CStringArrayData& row);
    // "nickname ( host:port )", as the node lists show a node.
    std::string NodeText() const;
};
