#pragma once
// Invitation links: one text that names a node, or one of its shared files,
// so that a user can hand it to another by any means (a chat, a mail, a web
// page) and the other side opens it straight into the program.
//
//   tovrel://HOST:PORT/?nick=NAME
//   tovrel://HOST:PORT/?nick=NAME&file=PATH&size=BYTES
//
// HOST is a host name, a dotted IPv4 address or an IPv6 address in brackets;
// PORT 1 to 65535; NAME and PATH are UTF-8, percent-encoded, and must be
// texts CP932 can hold (they travel in CP932 on the wire and in the files);
// BYTES a whole decimal number. A link is at most 1024 characters.
//
// A link is outside input: Parse checks every part and refuses what the node
// could not use, saying which part; nothing is sent anywhere by parsing.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum class LinkError {
    None,
    TooLong,   // over kMaxLength characters
    Scheme,    // not tovrel://
    Malformed, // no HOST:PORT, or a query that cannot be read
    Host,      // empty, spaces, control or other characters no host has
    Port,      // not a whole number from 1 to 65535
    Nickname,  // control characters, or characters CP932 cannot hold
    Path,      // the same for the file's path, or an empty one
    Size,      // not a whole number of bytes
};

// The part a LinkError names, as a code: "too-long", "scheme", "malformed",
// "host", "port", "nickname", "path", "size" ("" for None).
const char* LinkErrorCode(LinkError error);

struct InvitationLink {
    static constexpr std::size_t kMaxLength = 1024;
    static constexpr std::string_view kScheme = "tovrel";

    std::string host; // without brackets (CP932: ASCII)
    int port = 0;
    std::string nickname; // CP932
    // A file link names one shared file of the node: its path as the node's
    // list gives it, and its size.
    bool hasFile = false;
    std::string path; // CP932
    std::int64_t size = 0;

    // The link in `text` (UTF-8, spaces around it ignored), or nothing with
    // `error` saying why.
    static std::optional<InvitationLink> Parse(std::string_view text, LinkError& error);
    // The link's text (UTF-8).
    std::string Text() const;
};
