#pragma once
// The words the line console prints for the codes of the views and actions:
// the program's own Japanese texts, exactly as the console has always
// printed them (scripts read them), in CP932 like every engine text. The
// console speaks no other language; the window and the web page make their
// own words from the same codes.
#include "app/ActionOutcome.h"
#include "app/Views.h"

#include <string>

namespace console {

// The text of an action's outcome; empty when there is nothing to tell.
std::string OutcomeText(const ActionOutcome& outcome);
// The state of a transfer: "完成", "転送中"... and while it moves
// "ダウンロード" ("多重ダウンロード" on several lines) or "アップロード".
std::string StateText(const TransferRow& row);
// The message of a transfer: its error's text, or for a download that went
// on as an up request the direct connection's failure with
// ": アップ依頼で再試行" after it, for a full disk "ディスクの空きがありません: "
// and the folder that could not be written; empty for none.
std::string MessageText(const TransferRow& row);
// The text of an error code ("相手が切断しました"...); empty for none.
std::string ErrorText(ErrorCode code);
// Said once when the network's DNS-SD responder cannot be reached: nodes
// nearby are not found and this node is not announced; the rest works.
std::string NearbyUnavailableText();
// The pair of caps that holds: "通常の上限" (the usual pair) or "代替の上限"
// (the alternative pair, inside its schedule's window).
std::string CapPairText(CapPair pair);
// Said once when the shared folders can no longer be watched: the system's
// limit (its setting named) and the minutes between the scans that take the
// watch's place; empty for a state that needs no word.
std::string ShareWatchText(ShareWatchState state, int rescanMinutes);

} // namespace console
