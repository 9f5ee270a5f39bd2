/*
 * Turns the codes of actions, transfer states, errors, nearby discovery, cap pairs and share
 * watching into the console's Japanese texts, each built from UTF-8 literals and converted to
 * CP932 through J. OutcomeText is the only caller of ListenFailureReason, which adds a second line
 * to the ListenFailed text when the system gave an error number. MessageText builds on ErrorText,
 * and both rest on the shared GetErrorText table. Every function is a pure mapping with no state,
 * so the order of calls does not matter.
 */
#include "console/ConsoleWords.h"

#include "platform/CodePage.h"

#include <cerrno>
#include <charconv>
#include <cstring>

namespace console {

namespace {

// A Japanese text of the program, in CP932.
std::string J(const char* utf8) {
    return platform::Cp932(utf8);
}

// Why the own port could not be listened on, in words a new user can act on;
// empty when the system gave no reason.
std::string ListenFailureReason(const ActionOutcome& outcome) {
    // Zero means no system error was recorded, and then only the bare failure text is shown.
    const int error = outcome.systemError;
    if (error == 0)
        return {};
    int port = 0;
    // The subject carries the port as decimal text. If it does not begin with digits, from_chars
    // leaves port at 0, and the privileged-port advice below is skipped.
    std::from_chars(outcome.subject.data(), outcome.subject.data() + outcome.subject.size(), port);
    // Example: subject "80" with EACCES gives 0 < 80 < 1024, so the user is told to pick a port
    // above 1023. The same error on "8080" falls through to the system's own words.
    if ((error == EACCES || error == EPERM) && port > 0 && port < 1024)
        return J("1024未満のポートは管理者の権限がないと使えません: "
                 "設定 > サーバ > ポート番号 で1023より大きいポートを選んでください");
    // The port number is placed between two converted pieces, so the digits stay plain ASCII
    // inside the CP932 text.
    if (error == EADDRINUSE)
        return J("ポート") + std::to_string(port) + J("は他のプログラムが使っています");
    // The system's own words (plain ASCII in the C locale the program runs in).
    const std::string system = platform::Utf8ToCp932(std::strerror(error)).value_or(std::string());
    // If the system text cannot be converted, the error number is printed instead, for example
    // "98" rather than nothing.
    return system.empty() ? std::to_string(error) : system;
}

} // namespace

// The switch has no default, so a code outside the enum falls out to the final empty return.
std::string OutcomeText(const ActionOutcome& outcome) {
    switch (outcome.code) {
    case OutcomeCode::Done:
    case OutcomeCode::Queued:
    case OutcomeCode::NoSuchEntry:
        // These codes mean the action went through or found nothing to act on, so the caller
        // prints nothing.
        return {};
    case OutcomeCode::ResumeChoiceNeeded:
        return outcome.subject + J("\nレジュームしますか?");
    case OutcomeCode::NodePortZero:
        return J("Port0なので追加できません");
    case OutcomeCode::ConnectedPortZero:
        return outcome.subject + J("\nポート0なので追加できません");
    case OutcomeCode::PeerPortZero:
        return J("ポート0です。アップ依頼モードを利用してください");
    case OutcomeCode::NoControlConnection:
        return J("制御モードで接続されていません");
    case OutcomeCode::BadFileName:
        return J("不正なファイル名なのでダウンロードできません");
    case OutcomeCode::ListenFailed: {
        const std::string reason = ListenFailureReason(outcome);
        const std::string text = J("サーバファイル待ち失敗");
        // The reason goes on its own line only when ListenFailureReason found one.
        return reason.empty() ? text : text + "\n" + reason;
    }
    case OutcomeCode::RestartNeeded:
        return J("ポート番号が変更されたので、再起動が必要です");
    case OutcomeCode::ControlCharacter:
        return J("制御文字は使えません");
    case OutcomeCode::BadLink:
        return J("リンクが正しくありません: ") + outcome.subject;
    case OutcomeCode::NotListed:
        return outcome.subject + J("\nこのファイルはノードのリストにありません");
    case OutcomeCode::NoWishWords:
        return J("探す言葉 (2バイト以上) がありません");
    }
    return {};
}

std::string StateText(const TransferRow& row) {
    switch (row.state) {
    case TransferState::Complete:
        return J("完成");
    case TransferState::Incomplete:
        return J("未完成");
    case TransferState::Connecting:
        return J("接続中");
    case TransferState::Connected:
        return J("接続");
    case TransferState::Waiting:
        return J("順番待");
    case TransferState::Transferring:
        // A transfer that is sending is an upload, whichever line count it has. Only receiving
        // transfers are split by manyLines.
        if (row.sending)
            return J("アップロード");
        return J(row.manyLines ? "多重ダウンロード" : "ダウンロード");
    case TransferState::Registered:
        return J("登録済");
    case TransferState::Preparing:
        // Preparing shares the trailing return with any value the switch does not name.
        break;
    }
    return J("準備中");
}

std::string ErrorText(ErrorCode code) {
    // The texts of the error codes, as they also go to peers.
    return ::GetErrorText(code);
}

std::string MessageText(const TransferRow& row) {
    // A download whose direct try failed but which went on as an up request has no error of its
    // own. The fallback reason is shown with the retry note.
    if (row.error == kErrNone && row.fallbackReason != kErrNone)
        return ErrorText(row.fallbackReason) + J(": アップ依頼で再試行");
    // A full disk names the path that could not be written. Without a path, it falls back to the
    // bare error text.
    if (row.error == kErrDiskFull && !row.errorPath.empty())
        return ErrorText(row.error) + ": " + row.errorPath;
    return ErrorText(row.error);
}

std::string NearbyUnavailableText() {
    return J(
        "近くのノードは見つけられません (avahi-daemon に届きません)。ほかの機能はそのまま使えます");
}

std::string CapPairText(CapPair pair) {
    return pair == CapPair::Alternative ? J("代替の上限") : J("通常の上限");
}

std::string ShareWatchText(ShareWatchState state, int rescanMinutes) {
    // Example: 10 minutes becomes "10" and is placed between the two halves of each warning.
    const std::string every = std::to_string(rescanMinutes);
    switch (state) {
    case ShareWatchState::LimitReached:
        return J("共有フォルダの変更を見張れません: システムの上限 "
                 "(fs.inotify.max_user_watches) に達しました。") +
               every +
               J("分ごとに読み込み直します。すぐに反映させるには管理者がこの値を上げてください "
                 "(例: sysctl fs.inotify.max_user_watches=524288)");
    case ShareWatchState::Unavailable:
        return J("共有フォルダの変更を見張れません: システムの上限 "
                 "(fs.inotify.max_user_instances) に達しました。") +
               every + J("分ごとに読み込み直します");
    case ShareWatchState::Off:
    case ShareWatchState::Watching:
        break;
    }
    // Off and Watching need no warning, and the caller prints nothing for an empty string.
    return {};
}

} // namespace console
