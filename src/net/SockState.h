#pragma once
// The state of a data connection. The front ends show it in their own words
// (the views carry it as a TransferState); the Japanese beside each state is
// what the lists call it.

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
