#pragma once
// The window's words for the codes the views and the actions carry: an
// action's outcome, a transfer's state, an error, a transfer's message. They
// are written in Japanese (the source language) and go through the window's
// translations, so an English window shows them in English. Texts that came
// from users or peers (a file name, a host) are put in as they are.
#include "app/ActionOutcome.h"
#include "app/InvitationLink.h"
#include "app/Views.h"
#include "protocol/ErrorCodes.h"

#include <QString>
#include <QStringList>

namespace ui {

// The text of an action's outcome; empty when there is nothing to tell.
QString OutcomeWords(const ActionOutcome& outcome);
// Why a link cannot be used, naming its part ("リンクが正しくありません: "
// and the part); empty for None.
QString LinkErrorWords(LinkError error);
// The state of a transfer; while it moves, "ダウンロード" ("多重ダウンロード"
// on several lines) or "アップロード".
QString StateWords(const TransferRow& row);
// Every text StateWords gives, for the width of the task column.
QStringList EveryStateWords();
// The text of an error code; empty for none, "その他" for a code not known.
QString ErrorWords(ErrorCode code);
// The message of a transfer: its error's text, or for a download that went on
// as an up request the direct connection's failure and that it was retried
// so, for a full disk that and the folder that could not be written; empty
// for none.
QString MessageWords(const TransferRow& row);

} // namespace ui
