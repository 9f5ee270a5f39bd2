/*
 * Turns a connection's error code into the text shown or sent for it, and converts codes between
 * what a connection records and what a PRT_ERROR report carries. GetErrorText builds its table
 * once and looks codes up in it. The other three functions are fixed rules on the numbers.
 */
#include "protocol/ErrorCodes.h"

#include "platform/CodePage.h"

#include <QtGlobal>
#include <map>

// The texts go to peers in PRT_ERROR reports and into tovrel-node's lines:
// they stay Japanese there. The window translates them where it shows them,
// under the context "ErrorCodes" (the markers let the translation tools find
// them).

std::string GetErrorText(int code) {
    // Built on the first call, with a function-local static that C++ initialises once even under
    // threads, and kept for the program's life, so every later call is a single lookup.
    static const std::map<int, std::string> texts = [] {
        const std::map<int, const char*> utf8 = {
            {kErrNone, ""},
            {kErrConnect, QT_TRANSLATE_NOOP("ErrorCodes", "接続失敗")},
            {kErrSocket, QT_TRANSLATE_NOOP("ErrorCodes", "ソケット作成失敗")},
            {kErrFileOpen, QT_TRANSLATE_NOOP("ErrorCodes", "ファイルが開きません")},
            {kErrProtocol, QT_TRANSLATE_NOOP("ErrorCodes", "プロトコルがおかしい")},
            {kErrSend, QT_TRANSLATE_NOOP("ErrorCodes", "メッセージを送れません")},
            {kErrAccess, QT_TRANSLATE_NOOP("ErrorCodes", "不正アクセスエラー")},
            {kErrUpMode, QT_TRANSLATE_NOOP("ErrorCodes", "アップモードでの接続失敗")},
            {kErrMove, QT_TRANSLATE_NOOP("ErrorCodes", "出力フォルダへの移動失敗")},
            {kErrVersion, QT_TRANSLATE_NOOP("ErrorCodes", "プロトコルバージョンが違います")},
            {kErrLinesFull, QT_TRANSLATE_NOOP("ErrorCodes", "回線が満杯です")},
            {kErrUserDisconnect, QT_TRANSLATE_NOOP("ErrorCodes", "切断しました")},
            {kErrPeerDisconnect, QT_TRANSLATE_NOOP("ErrorCodes", "相手が切断しました")},
            {kErrSlow, QT_TRANSLATE_NOOP("ErrorCodes", "回線速度が遅いので切断しました")},
            {kErrSilent, QT_TRANSLATE_NOOP("ErrorCodes", "相手側の応答が途絶えました")},
            {kErrPeer, QT_TRANSLATE_NOOP("ErrorCodes", "相手側のエラーで回線が切断されました")},
            {kErrDiskFull, QT_TRANSLATE_NOOP("ErrorCodes", "ディスクの空きがありません")},
        };
        // Each text is converted to CP932 once here, so a lookup returns bytes that are ready to
        // use.
        std::map<int, std::string> cp932;
        for (const auto& [number, text] : utf8)
            cp932[number] = platform::Cp932(text);
        return cp932;
    }();
    // Returned for any code without an entry, e.g. 1009, which falls in the gap between
    // kErrVersion and kErrLinesFull, or a negative number.
    static const std::string other = platform::Cp932(QT_TRANSLATE_NOOP("ErrorCodes", "その他"));
    auto it = texts.find(code);
    return it == texts.end() ? other : it->second;
}

int ReportedCode(int code) {
    // Only 10001 is rewritten, going out as 1002; every other code, unknown ones included, passes
    // through unchanged.
    return code == kErrDiskFull ? kErrFileOpen : code;
}

int LocalCodeForReport(int reported) {
    // E.g. a peer reporting 1002 (its file would not open) becomes 10000 here, and an unknown
    // number does too.
    switch (reported) {
    case kErrVersion:
    case kErrLinesFull:
    case kErrSlow:
        return reported;
    case kErrUserDisconnect:
        return kErrPeerDisconnect;
    default:
        return kErrPeer;
    }
}

bool CodeTellsPeer(int code) {
    // Any code not listed gives true, including kErrNone and unknown codes.
    return code != kErrConnect && code != kErrSend && code != kErrPeerDisconnect &&
           code != kErrPeer;
}
