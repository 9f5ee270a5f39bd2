#pragma once
// Small helpers that the windows share: the system language, the dialog
// theme, the clipboard, calls into windows that may be gone, and the screen
// edge of the engine's CP932 strings.
#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QFont;
class QMimeData;
class QObject;
class QWidget;

namespace ui {

// True when the window shows Japanese: the language installed at start
// (InstallLanguage), else the desktop session's (SessionLanguage).
bool IsJapaneseSystem();
// Decides the answer of IsJapaneseSystem (InstallLanguage and tests);
// nullopt gives the session's own answer back.
void OverrideJapaneseSystem(std::optional<bool> japanese);

// The themed tab-page texture has no counterpart here: the style draws page
// backgrounds itself, so this does nothing.
void ApplyDialogTheme(QWidget* window);

// Puts `text` on the clipboard as plain text; an empty text changes nothing.
void CopyTextToClipboard(const QString& text);

// Calls `handler` now, on the calling (user-interface) thread, when `target`
// still exists; its result goes to `result` when given. False, and no call,
// when the target is gone.
bool SendToWindow(const QPointer<QObject>& target, const std::function<long()>& handler,
                  long* result = nullptr);
// Queues `handler` to run later on `target`'s thread, through the event
// loop; a target deleted before then drops the call. `posted` receives
// whether it was queued. False when the target is gone already.
bool PostToWindow(const QPointer<QObject>& target, std::function<void()> handler,
                  bool* posted = nullptr);

// An engine string (CP932) for the screen; bytes that are not CP932 show as
// U+FFFD rather than vanishing.
QString FromCp932(std::string_view cp932);
// A screen text as an engine string; nullopt when a character has no CP932
// form.
std::optional<std::string> ToCp932(const QString& text);
// The local files of a drop, as CP932 paths; paths CP932 cannot hold are
// passed over, since such a file could never travel.
std::vector<std::string> DroppedLocalPaths(const QMimeData* mime);

// Font families for the dialogs' face "ＭＳ Ｐゴシック" (and its Latin
// name), so it falls back to a Japanese gothic face. Call once before the
// first widget is made; repeated calls change nothing.
void InstallFontSubstitutions();
// The substitutions, and the Japanese gothic faces first in the application
// font, so kanji take Japanese shapes. Call once, before the first widget.
void ApplyJapaneseFonts();
// The dialogs' font: "ＭＳ Ｐゴシック" at 9 points.
QFont DialogFont();
// A rectangle given in dialog units, in pixels for `font`: a horizontal unit
// is a quarter of the font's average character width, a vertical one an
// eighth of its height.
QRect DialogUnitsToPixels(const QFont& font, int x, int y, int width, int height);

} // namespace ui
