/*
 * Asks the user for a folder through a QFileDialog limited to directories. It converts the answer
 * to the engine's code page, and falls back to the start folder on cancel or on a name that cannot
 * be converted.
 */
#include "ui/CBrowse.h"

#include "ui/MessageSeam.h"
#include "ui/UiHelpers.h"

#include <QCoreApplication>
#include <QFileDialog>

std::unique_ptr<QFileDialog> CBrowse::MakeDialog(const std::string& startFolder, QWidget* owner) {
    auto dialog = std::make_unique<QFileDialog>(
        owner, QCoreApplication::translate("CBrowse", "フォルダの選択"),
        ui::FromCp932(startFolder));
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    return dialog;
}

QString CBrowse::WithoutTrailingSlashes(QString path) {
    // Keeping at least one character leaves the root "/" intact; "/home/a//" becomes "/home/a".
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

std::optional<QString> CBrowse::Run(QFileDialog& dialog) {
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

std::string CBrowse::Choose(const std::string& startFolder, QWidget* owner) {
    auto dialog = MakeDialog(startFolder, owner);
    std::optional<QString> chosen = Run(*dialog);
    // Cancel, or an accepted dialog with no usable path, gives back the folder it started from.
    if (!chosen || chosen->isEmpty())
        return startFolder;
    QString folder = WithoutTrailingSlashes(*chosen);
    auto engine = ui::ToCp932(folder);
    // The name has no form in the code page, so the user is warned and the start folder is kept.
    if (!engine) {
        ui::ShowMessage(owner,
                        QCoreApplication::translate("CBrowse", "このフォルダ名は使用できません: ") +
                            folder,
                        QMessageBox::Warning);
        return startFolder;
    }
    return *engine;
}
