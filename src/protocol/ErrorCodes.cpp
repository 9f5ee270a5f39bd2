#include "protocol/ErrorCodes.h"

#include "platform/CodePage.h"

#include <map>

std::string GetErrorText(int code) {
    static const std::map<int, std::string> texts = [] {
        const std::map<int, const char*> utf8 = {
            {kErrNone, ""},
            {kErrConnect, "接続失敗"},
            {kErrSocket, "ソケット作成失敗"},
            {kErrFileOpen, "ファイルが開きません"},
            {kErrProtocol, "プロトコルがおかしい"},
            {kErrSend, "メッセージを送れません"},
            {kErrAccess, "不正アクセスエラー"},
            {kErrUpMode, "アップモードでの接続失敗"},
            {kErrMove, "出力フォルダへの移動失敗"},
            {kErrVersion, "プロトコルバージョンが違います"},
            {kErrLinesFull, "回線が満杯です"},
            {kErrUserDisconnect, "切断しました"},
            {kErrPeerDisconnect, "相手が切断しました"},
            {kErrSlow, "回線速度が遅いので切断しました"},
            {kErrSilent, "相手側の応答が途絶えました"},
            {kErrPeer, "相手側のエラーで回線が切断されました"},
        };
        std::map<int, std::string> cp932;
        for (const auto& [number, text] : utf8)
            cp932[number] = platform::Cp932(text);
        return cp932;
    }();
    static const std::string other = platform::Cp932("その他");
    auto it = texts.find(code);
    return it == texts.end() ? other : it->second;
}

int LocalCodeForReport(int reported) {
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
    return code != kErrConnect && code != kErrSend && code != kErrPeerDisconnect &&
           code != kErrPeer;
}
