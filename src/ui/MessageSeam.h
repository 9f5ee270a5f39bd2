#pragma once
// Every message box of the program goes through ShowMessage, so a test can
// answer it instead of a user (SetMessageAnswerer).
#include <QMessageBox>
#include <QString>

#include <functional>

class QWidget;

namespace ui {

struct MessageRequest {
    QWidget* parent = nullptr;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::Information;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
};

using MessageAnswerer = std::function<QMessageBox::StandardButton(const MessageRequest&)>;

// Shows a modal message box (title "Tovrel" unless given) and returns the
// button the user chose; with an answerer installed, returns its answer and
// shows nothing.
QMessageBox::StandardButton ShowMessage(QWidget* parent, const QString& text,
                                        QMessageBox::Icon icon = QMessageBox::Information,
                                        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                        const QString& title = QString());

// Installs the answerer (an empty one brings the real box back).
void SetMessageAnswerer(MessageAnswerer answerer);

} // namespace ui
