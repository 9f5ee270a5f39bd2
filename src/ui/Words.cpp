/*
 * Turns engine outcomes, link errors, transfer states and error codes into translated text. Each
 * helper (Outcome, State, Error) looks its text up under a single context. Every text is marked
 * with QT_TRANSLATE_NOOP under that same context, so the tools collect it while the lookup happens
 * at run time. OutcomeWords hands bad links to LinkErrorWords and failed listens to
 * ListenFailureReason, and MessageWords builds on ErrorWords. An empty result means there is
 * nothing to tell the user.
 */
#include "ui/Words.h"

#include "ui/UiHelpers.h"

#include <QCoreApplication>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace ui {

namespace {

// The translation of a source text marked where it is written (the markers
// let the translation tools find it under its context).
QString Outcome(const char* source) {
    return QCoreApplication::translate("OutcomeText", source);
}

QString State(const char* source) {
    return QCoreApplication::translate("SockState", source);
}

QString Error(const char* source) {
    return QCoreApplication::translate("ErrorCodes", source);
}

// Why the own port could not be listened on, in words a new user can act on;
// empty when the system gave no reason.
QString ListenFailureReason(const ActionOutcome& outcome) {
    // systemError 0 means the system gave no reason; OutcomeWords then shows only the general
    // failure line.
    const int error = outcome.systemError;
    if (error == 0)
        return {};
    int port = 0;
    // subject carries the port as decimal text. If it does not parse, port stays 0 and the
    // low-port case cannot match: subject "80" with EACCES gives the administrator hint, while an
    // empty subject does not.
    std::from_chars(outcome.subject.data(), outcome.subject.data() + outcome.subject.size(), port);
    // Ports 1 to 1023 need privilege, so only a denied bind in that range gets the advice to pick
    // a port above 1023.
    if ((error == EACCES || error == EPERM) && port > 0 && port < 1024)
        return Outcome(QT_TRANSLATE_NOOP(
            "OutcomeText", "1024未満のポートは管理者の権限がないと使えません: "
                           "設定 > サーバ > ポート番号 で1023より大きいポートを選んでください"));
    if (error == EADDRINUSE)
        return Outcome(QT_TRANSLATE_NOOP("OutcomeText", "ポート%1は他のプログラムが使っています"))
            .arg(port);
    // The system's own words (plain ASCII in the C locale the program runs in).
    const QString system = QString::fromLocal8Bit(std::strerror(error));
    // If strerror gives an empty string, the bare error number is shown instead.
    return system.isEmpty() ? QString::number(error) : system;
}

} // namespace

QString OutcomeWords(const ActionOutcome& outcome) {
    switch (outcome.code) {
    // These codes have nothing to report, and callers take the empty text as nothing to show.
    case OutcomeCode::Done:
    case OutcomeCode::Queued:
    case OutcomeCode::NoSuchEntry:
        return {};
    case OutcomeCode::ResumeChoiceNeeded:
        // The subject's own text comes first, with the question on the line after it.
        return FromCp932(outcome.subject) +
               Outcome(QT_TRANSLATE_NOOP("OutcomeText", "\nレジュームしますか?"));
    case OutcomeCode::NodePortZero:
        return Outcome(QT_TRANSLATE_NOOP("OutcomeText", "Port0なので追加できません"));
    case OutcomeCode::ConnectedPortZero:
        return FromCp932(outcome.subject) +
               Outcome(QT_TRANSLATE_NOOP("OutcomeText", "\nポート0なので追加できません"));
    case OutcomeCode::PeerPortZero:
        return Outcome(
            QT_TRANSLATE_NOOP("OutcomeText", "ポート0です。アップ依頼モードを利用してください"));
    case OutcomeCode::NoControlConnection:
        return Outcome(QT_TRANSLATE_NOOP("OutcomeText", "制御モードで接続されていません"));
    case OutcomeCode::BadFileName:
        return Outcome(
            QT_TRANSLATE_NOOP("OutcomeText", "不正なファイル名なのでダウンロードできません"));
    // The general failure line always appears; the reason follows on its own line only when
    // ListenFailureReason found one.
    case OutcomeCode::ListenFailed: {
        const QString reason = ListenFailureReason(outcome);
        const QString text = Outcome(QT_TRANSLATE_NOOP("OutcomeText", "サーバファイル待ち失敗"));
        return reason.isEmpty() ? text : text + QLatin1Char('\n') + reason;
    }
    case OutcomeCode::RestartNeeded:
        return Outcome(
            QT_TRANSLATE_NOOP("OutcomeText", "ポート番号が変更されたので、再起動が必要です"));
    case OutcomeCode::ControlCharacter:
        return Outcome(QT_TRANSLATE_NOOP("OutcomeText", "制御文字は使えません"));
    case OutcomeCode::BadLink:
        // The subject holds a link error's code text, which is matched against LinkErrorCode of
        // each listed error. A subject that matches none falls back to the Malformed words.
        for (LinkError error :
             {LinkError::TooLong, LinkError::Scheme, LinkError::Malformed, LinkError::Host,
              LinkError::Port, LinkError::Nickname, LinkError::Path, LinkError::Size})
            if (outcome.subject == LinkErrorCode(error))
                return LinkErrorWords(error);
        return LinkErrorWords(LinkError::Malformed);
    case OutcomeCode::NotListed:
        return FromCp932(outcome.subject) +
               Outcome(
                   QT_TRANSLATE_NOOP("OutcomeText", "\nこのファイルはノードのリストにありません"));
    case OutcomeCode::NoWishWords:
        return Outcome(QT_TRANSLATE_NOOP("OutcomeText", "探す言葉 (2バイト以上) がありません"));
    }
    // Reached only for a code value outside the cases listed.
    return {};
}

QString LinkErrorWords(LinkError error) {
    const char* part = nullptr;
    switch (error) {
    // None yields empty text, so no "link is not correct" frame is built for it.
    case LinkError::None:
        return {};
    case LinkError::TooLong:
        part = QT_TRANSLATE_NOOP("OutcomeText", "長すぎます (1024文字まで)");
        break;
    case LinkError::Scheme:
        part = QT_TRANSLATE_NOOP("OutcomeText", "tovrel:// で始まっていません");
        break;
    case LinkError::Malformed:
        part = QT_TRANSLATE_NOOP("OutcomeText", "ホスト:ポート か問い合わせの部分が読めません");
        break;
    case LinkError::Host:
        part = QT_TRANSLATE_NOOP("OutcomeText", "ホスト名が正しくありません");
        break;
    case LinkError::Port:
        part = QT_TRANSLATE_NOOP("OutcomeText", "ポート番号が 1 から 65535 の数ではありません");
        break;
    case LinkError::Nickname:
        part = QT_TRANSLATE_NOOP("OutcomeText", "ニックネームに使えない文字があります (nick)");
        break;
    case LinkError::Path:
        part =
            QT_TRANSLATE_NOOP("OutcomeText", "ファイルのパスが空か、使えない文字があります (file)");
        break;
    case LinkError::Size:
        part = QT_TRANSLATE_NOOP("OutcomeText", "ファイルのサイズが数ではありません (size)");
        break;
    }
    // Each case picks only the detail. The detail is translated and put into one shared "the link
    // is not correct: %1" frame, so every link error reads the same way.
    return Outcome(QT_TRANSLATE_NOOP("OutcomeText", "リンクが正しくありません: %1"))
        .arg(Outcome(part));
}

QString StateWords(const TransferRow& row) {
    switch (row.state) {
    case TransferState::Complete:
        return State(QT_TRANSLATE_NOOP("SockState", "完成"));
    case TransferState::Incomplete:
        return State(QT_TRANSLATE_NOOP("SockState", "未完成"));
    case TransferState::Connecting:
        return State(QT_TRANSLATE_NOOP("SockState", "接続中"));
    case TransferState::Connected:
        return State(QT_TRANSLATE_NOOP("SockState", "接続"));
    case TransferState::Waiting:
        return State(QT_TRANSLATE_NOOP("SockState", "順番待"));
    case TransferState::Transferring:
        // Transferring splits three ways: a sending row shows upload; otherwise manyLines chooses
        // multi-line download over plain download.
        if (row.sending)
            return State(QT_TRANSLATE_NOOP("SockState", "アップロード"));
        return row.manyLines ? State(QT_TRANSLATE_NOOP("SockState", "多重ダウンロード"))
                             : State(QT_TRANSLATE_NOOP("SockState", "ダウンロード"));
    case TransferState::Registered:
        return State(QT_TRANSLATE_NOOP("SockState", "登録済"));
    case TransferState::Preparing:
        // Preparing, and any value outside the cases, fall through to the "準備中" text below.
        break;
    }
    return State(QT_TRANSLATE_NOOP("SockState", "準備中"));
}

QStringList EveryStateWords() {
    // Every text a state cell can show, including "転送中", which StateWords does not return;
    // ColumnTexts-style callers can size or filter by this list.
    return {State(QT_TRANSLATE_NOOP("SockState", "準備中")),
            State(QT_TRANSLATE_NOOP("SockState", "完成")),
            State(QT_TRANSLATE_NOOP("SockState", "未完成")),
            State(QT_TRANSLATE_NOOP("SockState", "接続中")),
            State(QT_TRANSLATE_NOOP("SockState", "接続")),
            State(QT_TRANSLATE_NOOP("SockState", "順番待")),
            State(QT_TRANSLATE_NOOP("SockState", "転送中")),
            State(QT_TRANSLATE_NOOP("SockState", "登録済")),
            State(QT_TRANSLATE_NOOP("SockState", "ダウンロード")),
            State(QT_TRANSLATE_NOOP("SockState", "多重ダウンロード")),
            State(QT_TRANSLATE_NOOP("SockState", "アップロード"))};
}

QString ErrorWords(ErrorCode code) {
    switch (code) {
    case kErrNone:
        return {};
    case kErrConnect:
        return Error(QT_TRANSLATE_NOOP("ErrorCodes", "接続失敗"));
    case kErrSocket:
        return Error(QT_TRANSLATE_NOOP("ErrorCodes", "ソケット作成失敗"));
    case kErrFileOpen:
        return Error(QT_TRANSLATE_NOOP("ErrorCodes", "ファイルが開きません"));
    case kErrProtocol:
        return Error(QT_TRANSLATE_NOOP("ErrorCodes", "プロトコルがおかしい"));
    case kErrSend:
        return Error(QT_TRANSLATE_NOOP("ErrorCodes", "メッセージを送れません"));
    case kErrAccess:
        return Error(QT_TRANSLATE_NOOP("ErrorCodes", "不正アクセスエラー"));
    case kErrUpMode:
        return Error(QT_TRANSLATE_NOOP("ErrorCodes", "アップモードでの接続失敗"));
    case kErrMove:
        return Error(QT_TRANSLATE_NOOP("ErrorCodes", "出力フォルダへの移動失敗"));
    case kErrVersion:
        return Error(QT_TRANSLATE_NOOP("ErrorCodes", "プロトコルバージョンが違います"));
    case kErrLinesFull:
        return Error(QT_TRANSLATE_NOOP("ErrorCodes", "回線が満杯です"));
    case kErrUserDisconnect:
        return Error(QT_TRANSLATE_NOOP("ErrorCodes", "切断しました"));
    case kErrPeerDisconnect:
        return Error(QT_TRANSLATE_NOOP("ErrorCodes", "相手が切断しました"));
    case kErrSlow:
        return Error(QT_TRANSLATE_NOOP("ErrorCodes", "回線速度が遅いので切断しました"));
    case kErrSilent:
        return Error(QT_TRANSLATE_NOOP("ErrorCodes", "相手側の応答が途絶えました"));
    case kErrPeer:
        return Error(QT_TRANSLATE_NOOP("ErrorCodes", "相手側のエラーで回線が切断されました"));
    case kErrDiskFull:
        return Error(QT_TRANSLATE_NOOP("ErrorCodes", "ディスクの空きがありません"));
    }
    // Codes outside the cases read as "その他" instead of empty, so an unknown error still shows a
    // message.
    return Error(QT_TRANSLATE_NOOP("ErrorCodes", "その他"));
}

QString MessageWords(const TransferRow& row) {
    // A fallback reason counts only while the row has no error of its own. It shows the reason's
    // words with a note that the transfer retries by up request.
    if (row.error == kErrNone && row.fallbackReason != kErrNone)
        return ErrorWords(row.fallbackReason) +
               QCoreApplication::translate("TransferMessage", ": アップ依頼で再試行");
    // A full disk with a known path names the path. Without a path it falls to the plain
    // ErrorWords text below.
    if (row.error == kErrDiskFull && !row.errorPath.empty())
        return QCoreApplication::translate("TransferMessage", "ディスクの空きがありません: %1")
            .arg(FromCp932(row.errorPath));
    return ErrorWords(row.error);
}

} // namespace ui
