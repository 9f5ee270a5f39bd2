#pragma once
// Japanese text on screen. Debian's CJK fonts give kanji Chinese shapes
// unless the request names the Japanese face first, and fontconfig knows no
// alias for the Japanese Windows gothic that dialogs ask for. Call once,
// before the first widget is made.
void ApplyJapaneseFonts();
