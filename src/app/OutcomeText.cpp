#include "app/OutcomeText.h"

#include "platform/CodePage.h"

std::string OutcomeText(const ActionOutcome& outcome) {
    using platform::Cp932;
    switch (outcome.code) {
    case OutcomeCode::Done:
    case OutcomeCode::Queued:
    case OutcomeCode::NoSuchEntry:
        return {};
    case OutcomeCode::ResumeChoiceNeeded:
        return outcome.subject + Cp932("\nレジュームしますか?");
    case OutcomeCode::NodePortZero:
        return Cp932("Port0なので追加できません");
    case OutcomeCode::ConnectedPortZero:
        return outcome.subject + Cp932("\nポート0なので追加できません");
    case OutcomeCode::PeerPortZero:
        return Cp932("ポート0です。アップ依頼モードを利用してください");
    case OutcomeCode::NoControlConnection:
        return Cp932("制御モードで接続されていません");
    case OutcomeCode::BadFileName:
        return Cp932("不正なファイル名なのでダウンロードできません");
    case OutcomeCode::ListenFailed:
        return Cp932("サーバファイル待ち失敗");
    case OutcomeCode::RestartNeeded:
        return Cp932("ポート番号が変更されたので、再起動が必要です");
    }
    return {};
}
