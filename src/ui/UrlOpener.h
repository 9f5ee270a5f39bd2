#pragma once
// Every address the program hands to the desktop (a folder to show in the
// file manager) goes through OpenUrl, so a test can see it instead
// (SetUrlOpener) and nothing is launched.
#include <QUrl>

#include <functional>

namespace ui {

using UrlOpener = std::function<bool(const QUrl&)>;

// Opens `url` with the desktop's handler (QDesktopServices), or hands it to
// the installed opener; true when it was taken.
bool OpenUrl(const QUrl& url);
// Installs the opener (an empty one brings the desktop's back).
void SetUrlOpener(UrlOpener opener);

} // namespace ui
