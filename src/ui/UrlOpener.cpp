/*
 * Keeps the installed opener in a function-local static. OpenUrl uses that opener while it is set,
 * and QDesktopServices otherwise.
 */
#include "ui/UrlOpener.h"

#include <QDesktopServices>

namespace ui {

namespace {

UrlOpener& Opener() {
    static UrlOpener opener;
    return opener;
}

} // namespace

bool OpenUrl(const QUrl& url) {
    if (Opener())
        return Opener()(url);
    return QDesktopServices::openUrl(url);
}

void SetUrlOpener(UrlOpener opener) {
    Opener() = std::move(opener);
}

} // namespace ui
