/*
 * Helpers that the windows share: a language check with a test override, clipboard and window-call
 * wrappers that refuse a target that is gone, CP932 conversions, Japanese font fallbacks, and a
 * conversion from dialog units to pixels. FromCp932 and ToCp932 go between the engine's CP932
 * bytes and Qt strings by way of UTF-8 through the platform layer. DroppedLocalPaths relies on
 * ToCp932 to drop the paths CP932 cannot hold. ApplyJapaneseFonts installs the substitutions
 * itself before it reads them back.
 */
#include "ui/UiHelpers.h"

#include "platform/CodePage.h"
#include "ui/Language.h"

#include <QClipboard>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMetaObject>
#include <QMimeData>
#include <QObject>
#include <QUrl>
#include <QWidget>

namespace ui {

namespace {
// This stays empty until OverrideJapaneseSystem gives it a value; while it is set, it wins over
// the session language.
std::optional<bool> g_japaneseOverride;
} // namespace

bool IsJapaneseSystem() {
    if (g_japaneseOverride)
        return *g_japaneseOverride;
    return SessionLanguage() == Language::Japanese;
}

void OverrideJapaneseSystem(std::optional<bool> japanese) {
    g_japaneseOverride = japanese;
}

void ApplyDialogTheme(QWidget*) {}

void CopyTextToClipboard(const QString& text) {
    if (text.isEmpty())
        return;
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(text, QClipboard::Clipboard);
}

bool SendToWindow(const QPointer<QObject>& target, const std::function<long()>& handler,
                  long* result) {
    if (target.isNull() || !handler)
        return false;
    // The handler runs synchronously on the caller's thread. Its value reaches the caller only
    // through `result`.
    long value = handler();
    if (result)
        *result = value;
    return true;
}

bool PostToWindow(const QPointer<QObject>& target, std::function<void()> handler, bool* posted) {
    if (target.isNull() || !handler)
        return false;
    // A queued call made with `target` as its context is dropped when the
    // target is deleted before the loop delivers it.
    bool ok = QMetaObject::invokeMethod(target.data(), std::move(handler), Qt::QueuedConnection);
    // `posted` receives Qt's answer to the queuing. The return value only reports that the target
    // and the handler were both present.
    if (posted)
        *posted = ok;
    return true;
}

QString FromCp932(std::string_view cp932) {
    if (auto utf8 = platform::Cp932ToUtf8(cp932))
        return QString::fromUtf8(utf8->data(), static_cast<qsizetype>(utf8->size()));
    // Not CP932 as a whole: convert character by character.
    QString text;
    // Each step converts one character of CharLength bytes. A character that fails becomes a
    // single U+FFFD, so three good characters with one bad one between them give four characters.
    for (std::size_t i = 0; i < cp932.size();) {
        std::size_t n = platform::CharLength(cp932, i);
        auto one = platform::Cp932ToUtf8(cp932.substr(i, n));
        if (one)
            text += QString::fromUtf8(one->data(), static_cast<qsizetype>(one->size()));
        else
            text += QChar(QChar::ReplacementCharacter);
        i += n;
    }
    return text;
}

std::optional<std::string> ToCp932(const QString& text) {
    QByteArray utf8 = text.toUtf8();
    return platform::Utf8ToCp932(
        std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

void InstallFontSubstitutions() {
    const QStringList japanese{QStringLiteral("Noto Sans CJK JP"), QStringLiteral("IPAPGothic"),
                               QStringLiteral("VL PGothic"), QStringLiteral("Sans Serif")};
    for (const QString& name : {QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic")}) {
        // Only names that have no substitutes yet get the list, so a second call, or a
        // substitution set up earlier elsewhere, is left as it is.
        if (QFont::substitutes(name).isEmpty())
            QFont::insertSubstitutions(name, japanese);
    }
}

void ApplyJapaneseFonts() {
    InstallFontSubstitutions();
    QFont font = QGuiApplication::font();
    // The families are read back under the Latin name, so any substitutes that name already had
    // before InstallFontSubstitutions ran are the ones used.
    font.setFamilies(QFont::substitutes(QStringLiteral("MS PGothic")));
    QGuiApplication::setFont(font);
}

std::vector<std::string> DroppedLocalPaths(const QMimeData* mime) {
    std::vector<std::string> paths;
    if (!mime || !mime->hasUrls())
        return paths;
    for (const QUrl& url : mime->urls()) {
        if (!url.isLocalFile())
            continue;
        if (auto path = ToCp932(url.toLocalFile()))
            paths.push_back(std::move(*path));
    }
    return paths;
}

QFont DialogFont() {
    QFont font(QStringLiteral("ＭＳ Ｐゴシック"), 9);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

QRect DialogUnitsToPixels(const QFont& font, int x, int y, int width, int height) {
    QFontMetrics metrics(font);
    // The average width of the Latin letters, as the dialog units define it.
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // A horizontal unit is a quarter of it, a vertical one an eighth of the
    // font's height, rounded to the nearest pixel.
    const int baseX = (metrics.horizontalAdvance(letters) / 26 + 1) / 2;
    const int baseY = metrics.height();
    // The +2 and +4 round halves up. With baseX 7, x = 10 gives (70+2)/4 = 18; with baseY 16, y =
    // 8 gives (128+4)/8 = 16.
    auto hx = [&](int v) { return (v * baseX + 2) / 4; };
    auto vy = [&](int v) { return (v * baseY + 4) / 8; };
    return QRect(hx(x), vy(y), hx(width), vy(height));
}

} // namespace ui
