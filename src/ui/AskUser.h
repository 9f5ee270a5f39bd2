#pragma once
// The one place where the program asks the user a question in a message box,
// so that tests can give the answer instead of a person.
#include <QMessageBox>
#include <functional>

using AskUserAnswer = std::function<QMessageBox::StandardButton(
    QWidget* parent, QMessageBox::Icon icon, const QString& text,
    QMessageBox::StandardButtons buttons)>;

// Shows a modal message box titled with the application's name and returns
// the button chosen (Cancel or the first button when it was closed).
QMessageBox::StandardButton AskUser(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                                    QMessageBox::StandardButtons buttons);

// Answers every later question with `answer` instead of a message box;
// nullptr brings the message box back.
void SetAskUserAnswer(AskUserAnswer answer);
