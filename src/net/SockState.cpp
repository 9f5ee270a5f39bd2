#include "net/SockState.h"

#include "platform/CodePage.h"

std::string GetStateTextOf(int state) {
    static const std::string preparing = platform::Cp932("準備中");
    static const std::string complete = platform::Cp932("完成");
    static const std::string incomplete = platform::Cp932("未完成");
    static const std::string connecting = platform::Cp932("接続中");
    static const std::string connected = platform::Cp932("接続");
    static const std::string waiting = platform::Cp932("順番待");
    static const std::string transferring = platform::Cp932("転送中");
    static const std::string registered = platform::Cp932("登録済");
    switch (state) {
    case kStateComplete:
        return complete;
    case kStateIncomplete:
        return incomplete;
    case kStateConnecting:
        return connecting;
    case kStateConnected:
        return connected;
    case kStateWaiting:
        return waiting;
    case kStateTransferring:
        return transferring;
    case kStateRegistered:
        return registered;
    default:
        return preparing;
    }
}
