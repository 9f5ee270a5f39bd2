#pragma once
// The window's language. Japanese is the source language: every text is
// written in Japanese in the code and shows as it stands in a Japanese
// window. Any other window installs the English translation (tovrel_en, built
// into the program). Qt's own texts (message box buttons, the folder chooser,
// the edit fields' menus) follow through Qt's translations of the system
// (qtbase_<language>.qm, Debian's qt6-translations-l10n).
//
// The choice, strongest first: `tovrel --lang ja|en`, the setting of the
// settings dialog (Setting.ini, read at start), the desktop session
// (LC_ALL, then LC_MESSAGES, then LANG: Japanese when it starts with "ja").
//
// Texts that leave the program never change with it. The engine and the
// page actions keep codes (a state, an error, an outcome); the window makes
// its words from them (ui/Words.h).
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ui {

enum class Language { Japanese, English };

// "ja" or "en" (the command line's and the setting's spelling); nothing for
// any other text.
std::optional<Language> ParseLanguage(std::string_view text);
std::string LanguageCode(Language language);

// The session's language from its environment (`env` reads one variable;
// the process environment when not given).
Language SessionLanguage(const std::function<std::string(const char*)>& env = {});

// The language to show: the command line's, else the setting's, else the
// session's. An empty or unknown setting counts as none.
Language ChooseLanguage(std::optional<Language> commandLine, const std::string& setting,
                        Language session);

// Installs the translations of `language` into the application (the
// program's own for English, Qt's own for every language that has them),
// replacing those of an earlier call. False when a translation that should
// be there could not be loaded (the window then shows the texts untranslated).
bool InstallLanguage(Language language);
// Removes every translation this module installed (the texts show as
// written).
void RemoveLanguage();
// The language installed last (the session's before any).
Language CurrentLanguage();

// Where Qt's own translations are looked for.
QString QtTranslationsFolder();

} // namespace ui
