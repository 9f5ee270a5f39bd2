#pragma once
// The error code of a connection, its text, and how a received error report
// turns into a local code.
#include <string>

enum ErrorCode : int {
    kErrNone = 0,
    kErrConnect = 1000,        // 接続失敗
    kErrSocket = 1001,         // ソケット作成失敗
    kErrFileOpen = 1002,       // ファイルが開きません
    kErrProtocol = 1003,       // プロトコルがおかしい
    kErrSend = 1004,           // メッセージを送れません
    kErrAccess = 1005,         // 不正アクセスエラー
    kErrUpMode = 1006,         // アップモードでの接続失敗
    kErrMove = 1007,           // 出力フォルダへの移動失敗
    kErrVersion = 1008,        // プロトコルバージョンが違います
    kErrLinesFull = 1010,      // 回線が満杯です
    kErrUserDisconnect = 1011, // 切断しました
    kErrPeerDisconnect = 1012, // 相手が切断しました
    kErrSlow = 1013,           // 回線速度が遅いので切断しました
    kErrSilent = 1014,         // 相手側の応答が途絶えました
    kErrPeer = 10000,          // 相手側のエラーで回線が切断されました
    // The codes from here on are this node's own: never sent to a peer.
    kErrDiskFull = 10001, // ディスクの空きがありません (the path beside it says where)
};

// The text shown for a code (CP932): empty for 0, "その他" for codes not in
// the table.
std::string GetErrorText(int code);

// The number a "PRT_ERROR" report carries for the local code `code`: the
// code itself, but for a full disk the code a peer heard for it before the
// node knew one of its own (1002, the cache file could not be written).
int ReportedCode(int code);

// The local code for a received "PRT_ERROR" carrying `reported`: 1008, 1010
// and 1013 keep their codes, 1011 becomes 1012, anything else 10000.
int LocalCodeForReport(int reported);

// Whether setting `code` on a connection tells the peer: 1000, 1004, 1012 and
// 10000 close silently (there is no usable connection, or the peer knows); a
// full disk (10001) is told as ReportedCode says.
bool CodeTellsPeer(int code);
