/*
 * Knows how many "@"-terminated fields each message name has, and uses that count to cut one read
 * into separate messages. FieldCountOf checks the names that stand alone first, then a protocol
 * prefix followed by a listed suffix. SplitMessages takes one message's worth of fields at a time
 * from the front of the text.
 */
#include "protocol/MessageNames.h"

#include "platform/CodePage.h"

#include <array>

namespace {

constexpr std::array<const char*, 4> kProtocols = {kPrtListUp, kPrtListDown, kPrtFileUp,
                                                   kPrtFileDown};
constexpr std::array<const char*, 7> kBaseSuffixes = {
    kSufCtrl, kSufCntCtrl, kSufFile, kSufCntFile, kSufSendStop, kSufSendStopOk, kSufSendStopEnd};
constexpr std::array<const char*, 5> kFileSuffixes = {kSufSendInit, kSufSendInitUp, kSufUpInfo,
                                                      kSufSendInfo, kSufClientSpeed};

// An empty view when the text has no "@", which FieldCountOf rates 0.
std::string_view NameOf(std::string_view text) {
    std::size_t at = platform::FindChar(text, '@');
    return at == std::string_view::npos ? std::string_view() : text.substr(0, at);
}

} // namespace

std::size_t FieldCountOf(std::string_view name) {
    if (name == kMsgError)
        return 3;
    if (name == kMsgCtrlSizeQue || name == kMsgCtrlSizeAns || name == kMsgCtrlReqUp ||
        name == kMsgCtrlPing)
        return 6;
    for (std::string_view protocol : kProtocols) {
        // substr stops at the name's end, so a shorter name fails the prefix test. E.g.
        // PRT_FILEDOWN_SENDINIT leaves the suffix _SENDINIT and gives 6.
        if (name.substr(0, protocol.size()) != protocol)
            continue;
        std::string_view suffix = name.substr(protocol.size());
        for (std::string_view s : kBaseSuffixes) {
            if (suffix == s)
                return 3;
        }
        for (std::string_view s : kFileSuffixes) {
            if (suffix == s)
                return 6;
        }
    }
    return 0;
}

std::vector<std::string> SplitMessages(std::string_view text) {
    std::vector<std::string> messages;
    while (true) {
        std::size_t count = FieldCountOf(NameOf(text));
        std::size_t end = 0;
        bool whole = count > 0;
        // Steps past `count` "@" signs from the start, so `end` lands just after the message's
        // last field.
        for (std::size_t i = 0; whole && i < count; ++i) {
            std::size_t at = platform::FindChar(text, '@', end);
            if (at == std::string_view::npos)
                whole = false;
            else
                end = at + 1;
        }
        // E.g. "PRT_ERROR@a@b@PRT_ERROR@c@d@" gives two messages, but with "xyz" as the second
        // text the whole stays one entry; an empty text gives one empty entry.
        if (!whole || end >= text.size() || FieldCountOf(NameOf(text.substr(end))) == 0) {
            messages.emplace_back(text);
            return messages;
        }
        messages.emplace_back(text.substr(0, end));
        text = text.substr(end);
    }
}
