#pragma once
// The form in which the lists' quick filter compares texts: compatibility
// composed (NFKC, so full-width and half-width forms of a letter, digit or
// katakana are one), case folded, hiragana as katakana; as UTF-8. A row's
// text and the typed text are folded alike, and the row matches when its
// folded text contains the typed one. The search keeps rules of its own.
#include <QStringView>

#include <string>
#include <string_view>

namespace ui {

// Appends the folded form of `text` to `out`.
void AppendFolded(QStringView text, std::string& out);
// The same for engine text (CP932); text that is not CP932 as a whole is
// read character by character, as the lists show it.
void AppendFoldedCp932(std::string_view cp932, std::string& out);
// The folded form of `text`.
std::string FoldForFilter(QStringView text);

} // namespace ui
