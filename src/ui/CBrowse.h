#pragma once
// The folder chooser: the system's folder dialog titled "フォルダの選択",
// starting in a given folder.
#include <QString>

#include <memory>
#include <optional>
#include <string>

class QFileDialog;
class QWidget;

class CBrowse {
public:
    CBrowse() = default;
    virtual ~CBrowse() = default;

    // The folder the user chose (engine string, without trailing "/"), or
    // `startFolder` unchanged when the user cancels or picks a folder whose
    // name the code page cannot hold.
    std::string Choose(const std::string& startFolder, QWidget* owner);

    // The dialog Choose shows: folders only, titled, owned by `owner`,
    // opened at `startFolder`.
    static std::unique_ptr<QFileDialog> MakeDialog(const std::string& startFolder, QWidget* owner);
    // `path` without trailing "/" (the root stays "/").
    static QString WithoutTrailingSlashes(QString path);

protected:
    // Runs the dialog modally; the chosen folder, or nothing on cancel.
    virtual std::optional<QString> Run(QFileDialog& dialog);
};
