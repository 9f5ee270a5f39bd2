#pragma once
// The state of a data connection, as the lists show it.
#include <string>
#include <vector>

enum SockState : int {
    kStateDead = -1,        // finished with; removed by its list after 5000 ms
    kStatePreparing = 0,    // 準備中
    kStateComplete = 1,     // 完成
    kStateIncomplete = 2,   // 未完成: closed in any state but complete
    kStateConnecting = 3,   // 接続中
    kStateConnected = 4,    // 接続
    kStateWaiting = 5,      // 順番待: queued for a free line
    kStateTransferring = 6, // 転送中
    kStatePeerSet = 10,     // 準備中
    kStateRegistered = 11,  // 登録済: a download waiting for the scheduler
};

// The text of a state (CP932); states without one of their own show 準備中.
std::string GetStateTextOf(int state);

// A transfer's state while its file moves: "ダウンロード", or
// "多重ダウンロード" while several lines fetch the file; "アップロード".
std::string DownloadingText(bool manyLines);
std::string UploadingText();

// Every text a transfer's state can show (CP932), for lists that size their
// state column.
std::vector<std::string> EveryStateText();
