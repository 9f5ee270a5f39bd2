/*
 * Routes every message box through one function and a file-level answerer, so a test can reply
 * without any window appearing.
 */
#include "ui/MessageSeam.h"

namespace ui {

namespace {
MessageAnswerer g_answerer;
} // namespace

QMessageBox::StandardButton ShowMessage(QWidget* parent, const QString& text,
                                        QMessageBox::Icon icon,
                                        QMessageBox::StandardButtons buttons,
                                        const QString& title) {
    MessageRequest request{parent, title.isEmpty() ? QStringLiteral("Tovrel") : title, text, icon,
                           buttons};
    if (g_answerer)
        return g_answerer(request);
    // Without an answerer the box runs modally, and exec's result is cast back to the button that
    // was pressed.
    QMessageBox box(request.icon, request.title, request.text, request.buttons, parent);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void SetMessageAnswerer(MessageAnswerer answerer) {
    g_answerer = std::move(answerer);
}

} // namespace ui
