#include "ui/FilterFold.h"

#include "ui/UiHelpers.h"

#include <QString>

#include <algorithm>

namespace {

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
    // One pass for plain ASCII, the common case: lower-cased as it is
    // copied; the first other byte sends the text the long way.
    const std::size_t start = out.size();
    out.resize(start + cp932.size());
    char* to = out.data() + start;
    for (char c : cp932) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            out.resize(start);
            AppendFolded(FromCp932(cp932), out);
            return;
        }
        *to++ = LowerAscii(c);
    }
}

std::string FoldForFilter(QStringView text) {
    std::string out;
    AppendFolded(text, out);
    return out;
}

} // namespace ui
