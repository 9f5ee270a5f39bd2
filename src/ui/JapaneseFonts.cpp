/*
 * Maps both spellings of the Windows gothic family to a Japanese-first list of gothic faces, and
 * makes that list the application's default font families.
 */
#include "ui/JapaneseFonts.h"

#include <QApplication>
#include <QFont>

void ApplyJapaneseFonts() {
    const QStringList gothic = {QStringLiteral("Noto Sans CJK JP"), QStringLiteral("Noto Sans CJK"),
                                QStringLiteral("IPAPGothic"), QStringLiteral("VL PGothic"),
                                QStringLiteral("sans-serif")};
    QFont::insertSubstitutions(QStringLiteral("ＭＳ Ｐゴシック"), gothic);
    QFont::insertSubstitutions(QStringLiteral("MS PGothic"), gothic);
    QFont font = QApplication::font();
    font.setFamilies(gothic);
    QApplication::setFont(font);
}
