/*
 * Maps a connection state to the text the lists show. Each text passes through platform::Cp932
 * once and is kept in a function-level static. Two further functions give the download and upload
 * texts. EveryStateText gathers all eleven texts, in a fixed order, for anything that needs the
 * whole set.
 */
#include "net/SockState.h"

#include "platform/CodePage.h"

#include <QtGlobal>

// The texts stay Japanese wherever they leave the program (tovrel-node's
// lines and tables); the window translates them where it shows them, under
// the context "SockState" (the markers let the translation tools find them).

std::string GetStateTextOf(int state) {
    // Each static is built on the first call only; C++ makes that first initialisation of a local
    // static happen once, even across threads.
    static const std::string preparing = platform::Cp932(QT_TRANSLATE_NOOP("SockState", "準備中"));
    static const std::string complete = platform::Cp932(QT_TRANSLATE_NOOP("SockState", "完成"));
    static const std::string incomplete = platform::Cp932(QT_TRANSLATE_NOOP("SockState", "未完成"));
    static const std::string connecting = platform::Cp932(QT_TRANSLATE_NOOP("SockState", "接続中"));
    static const std::string connected = platform::Cp932(QT_TRANSLATE_NOOP("SockState", "接続"));
    static const std::string waiting = platform::Cp932(QT_TRANSLATE_NOOP("SockState", "順番待"));
    static const std::string transferring =
        platform::Cp932(QT_TRANSLATE_NOOP("SockState", "転送中"));
    static const std::string registered = platform::Cp932(QT_TRANSLATE_NOOP("SockState", "登録済"));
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
    // kStateDead, kStatePeerSet and any unlisted number all land here, so they show the preparing
    // text, the same text the enum gives PeerSet.
    default:
        return preparing;
    }
}

std::string DownloadingText(bool manyLines) {
    static const std::string single =
        platform::Cp932(QT_TRANSLATE_NOOP("SockState", "ダウンロード"));
    static const std::string multiple =
        platform::Cp932(QT_TRANSLATE_NOOP("SockState", "多重ダウンロード"));
    return manyLines ? multiple : single;
}

std::string UploadingText() {
    static const std::string upload =
        platform::Cp932(QT_TRANSLATE_NOOP("SockState", "アップロード"));
    return upload;
}

std::vector<std::string> EveryStateText() {
    std::vector<std::string> texts;
    // The eight states in enum order; Dead and PeerSet are left out, since through the default
    // case they would only repeat the preparing text.
    for (int state : {kStatePreparing, kStateComplete, kStateIncomplete, kStateConnecting,
                      kStateConnected, kStateWaiting, kStateTransferring, kStateRegistered})
        texts.push_back(GetStateTextOf(state));
    // After the eight state texts come the single-line download, multi-line download and upload
    // texts, so indices 8 to 10 hold these three.
    texts.push_back(DownloadingText(false));
    texts.push_back(DownloadingText(true));
    texts.push_back(UploadingText());
    return texts;
}
