/*
 * Maps each action outcome code to the CP932 text the user reads, through the translation system.
 * Codes with nothing to tell give an empty text, and a listen failure gets a second line
 * explaining the system error when there is one.
 */
#include "app/OutcomeText.h"

#include "app/Translate.h"
#include "platform/CodePage.h"

#include <QCoreApplication>
#include <cerrno>
#include <charconv>
#include <cstring>

namespace {

// Why the own port could not be listened on, in words a new user can act on;
// empty when the system gave no reason.
std::string ListenFailureReason(const ActionOutcome& outcome) {
    const int error = outcome.systemError;
    if (error == 0)
        return {};
    int port = 0;
    // The subject carries the port as decimal text; when it does not parse, port stays 0, so the
    // privileged-port text is never chosen.
    std::from_chars(outcome.subject.data(), outcome.subject.data() + outcome.subject.size(), port);
    // EACCES with subject "80" gives the privileged-port advice; the same error on port 8080 falls
    // through to the system's words.
    if ((error == EACCES || error == EPERM) && port > 0 && port < 1024)
        return TrCp932("OutcomeText",
                       "1024未満のポートは管理者の権限がないと使えません: "
                       "設定 > サーバ > ポート番号 で1023より大きいポートを選んでください");
    if (error == EADDRINUSE)
        return platform::Cp932(
            QCoreApplication::translate("OutcomeText", "ポート%1は他のプログラムが使っています")
                .arg(port)
                .toStdString());
    // The system's own words (plain ASCII in the C locale the program runs in).
    const std::string system = platform::Utf8ToCp932(std::strerror(error)).value_or(std::string());
    // When the system text cannot be converted to CP932, the bare error number is shown instead.
    return system.empty() ? std::to_string(error) : system;
}

} // namespace

std::string OutcomeText(const ActionOutcome& outcome) {
    switch (outcome.code) {
    case OutcomeCode::Done:
    case OutcomeCode::Queued:
    case OutcomeCode::NoSuchEntry:
        return {};
    case OutcomeCode::ResumeChoiceNeeded:
        return outcome.subject + TrCp932("OutcomeText", "\nレジュームしますか?");
    case OutcomeCode::NodePortZero:
        return TrCp932("OutcomeText", "Port0なので追加できません");
    case OutcomeCode::ConnectedPortZero:
        return outcome.subject + TrCp932("OutcomeText", "\nポート0なので追加できません");
    case OutcomeCode::PeerPortZero:
        return TrCp932("OutcomeText", "ポート0です。アップ依頼モードを利用してください");
    case OutcomeCode::NoControlConnection:
        return TrCp932("OutcomeText", "制御モードで接続されていません");
    case OutcomeCode::BadFileName:
        return TrCp932("OutcomeText", "不正なファイル名なのでダウンロードできません");
    case OutcomeCode::ListenFailed: {
        const std::string reason = ListenFailureReason(outcome);
        const std::string text = TrCp932("OutcomeText", "サーバファイル待ち失敗");
        return reason.empty() ? text : text + "\n" + reason;
    }
    case OutcomeCode::RestartNeeded:
        return TrCp932("OutcomeText", "ポート番号が変更されたので、再起動が必要です");
    }
    // Reached only for a code value outside the listed enumerators.
    return {};
}
