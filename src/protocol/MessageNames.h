#pragma once
// The catalogue of message names, and how a read that holds several messages
// is cut into them.
//
// A transfer message name is a protocol name followed by a suffix, with no
// separator: "PRT_FILEDOWN" + "_SENDINIT" is PRT_FILEDOWN_SENDINIT.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

inline constexpr const char* kProtocolVersion = "1.02";

// The four transfer protocols.
inline constexpr const char* kPrtListUp = "PRT_LISTUP";
inline constexpr const char* kPrtListDown = "PRT_LISTDOWN";
inline constexpr const char* kPrtFileUp = "PRT_FILEUP";
inline constexpr const char* kPrtFileDown = "PRT_FILEDOWN";

// Messages of their own name.
inline constexpr const char* kMsgError = "PRT_ERROR";
inline constexpr const char* kMsgCtrlSizeQue = "PRT_CTRL_SIZEQUE";
inline constexpr const char* kMsgCtrlSizeAns = "PRT_CTRL_SIZEANS";
inline constexpr const char* kMsgCtrlReqUp = "PRT_CTRL_REQUP";
inline constexpr const char* kMsgCtrlPing = "PRT_CTRL_PING";

// Suffixes of transfer messages with three fields (base records).
inline constexpr const char* kSufCtrl = "_CTRL";
inline constexpr const char* kSufCntCtrl = "_CNT_CTRL";
inline constexpr const char* kSufFile = "_FILE";
inline constexpr const char* kSufCntFile = "_CNT_FILE";
inline constexpr const char* kSufSendStop = "_SENDSTOP";
inline constexpr const char* kSufSendStopOk = "_SENDSTOPOK";
inline constexpr const char* kSufSendStopEnd = "_SENDSTOPEND";
// Suffixes of transfer messages with six fields (file-name records).
inline constexpr const char* kSufSendInit = "_SENDINIT";
inline constexpr const char* kSufSendInitUp = "_SENDINITUP";
inline constexpr const char* kSufUpInfo = "_UPINFO";
inline constexpr const char* kSufSendInfo = "_SENDINFO";
inline constexpr const char* kSufClientSpeed = "_CLIENTSPEED";

// How many fields a message of this name has: 3 or 6, 0 for an unknown name.
std::size_t FieldCountOf(std::string_view name);

// Cuts one read into the messages it holds. TCP may join two sends into one
// read; a read that holds whole messages one after another gives those
// messages, in order. A message ends after the field count its name calls for,
// and is cut off only when the text after it starts with a known name, so
// anything else (one message, an unknown name, a text that is not whole,
// stray text after the last "@") stays one text, handled as it is.
std::vector<std::string> SplitMessages(std::string_view text);
