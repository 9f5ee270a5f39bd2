#include "ui/FilterFold.h"

#include "ui/UiHelpers.h"

#include <QString>

#include <algorithm>

namespace {

bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool IsAscii(QStringView text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Hiragana as the katakana of the same sound: the blocks run in parallel,
// 0x60 apart (ぁ..ゖ, and the iteration marks ゝゞ).
char16_t KatakanaOf(char16_t c) {
    if ((c >= 0x3041 && c <= 0x3096) || c == 0x309D || c == 0x309E)
        return static_cast<char16_t>(c + 0x60);
    return c;
}

} // namespace

namespace ui {

void AppendFolded(QStringView text, std::string& out) {
    // Plain ASCII is its own compatibility form: only the case is folded.
    if (IsAscii(text)) {
        out.reserve(out.size() + static_cast<std::size_t>(text.size()));
        for (QChar c : text)
            out.push_back(LowerAscii(static_cast<char>(c.unicode())));
        return;
    }
    QString folded = text.toString().normalized(QString::NormalizationForm_KC).toCaseFolded();
    for (QChar& c : folded)
        c = QChar(KatakanaOf(c.unicode()));
    out += folded.toStdString();
}

void AppendFoldedCp932(std::string_view cp932, std::string& out) {
    if (IsAscii(cp932)) {
        out.reserve(out.size() + cp932.size());
        for (char c : cp932)
            out.push_back(LowerAscii(c));
        return;
    }
    AppendFolded(FromCp932(cp932), out);
}

std::string FoldForFilter(QStringView text) {
    std::string out;
    AppendFolded(text, out);
    return out;
}

} // namespace ui
