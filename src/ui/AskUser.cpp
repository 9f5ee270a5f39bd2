/*
 * Sends every question through one function-local answer function; when that function is set it
 * replies in place of the real modal box.
 */
#include "ui/AskUser.h"

#include <QApplication>

namespace {

// A function-local static, so it starts empty on first use, whatever the order in which globals
// are made.
AskUserAnswer& Answer() {
    static AskUserAnswer answer;
    return answer;
}

} // namespace

QMessageBox::StandardButton AskUser(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                                    QMessageBox::StandardButtons buttons) {
    if (Answer())
        return Answer()(parent, icon, text, buttons);
    QMessageBox box(icon, QApplication::applicationDisplayName(), text, buttons, parent);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void SetAskUserAnswer(AskUserAnswer answer) {
    Answer() = std::move(answer);
}
