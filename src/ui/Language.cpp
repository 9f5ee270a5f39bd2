/*
 * Tracks the translators it installed in a function-local static vector, and the installed
 * language in g_current, so RemoveLanguage undoes exactly what InstallLanguage added.
 * InstallLanguage always removes first, then loads one translator for the chosen language. It
 * records the language and tells OverrideJapaneseSystem whether the window is Japanese;
 * RemoveLanguage clears both and resets that override.
 */
#include "ui/Language.h"

#include "ui/UiHelpers.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <cstdlib>
#include <memory>
#include <vector>

namespace ui {

namespace {

// The application keeps only pointers to installed translators, so this vector owns them until
// RemoveLanguage.
std::vector<std::unique_ptr<QTranslator>>& Installed() {
    static std::vector<std::unique_ptr<QTranslator>> translators;
    return translators;
}

std::optional<Language> g_current;

} // namespace

std::optional<Language> ParseLanguage(std::string_view text) {
    if (text == "ja")
        return Language::Japanese;
    if (text == "en")
        return Language::English;
    return std::nullopt;
}

std::string LanguageCode(Language language) {
    return language == Language::Japanese ? "ja" : "en";
}

// When env is given, the process environment is never read. Example: LC_ALL empty and LANG
// "ja_JP.UTF-8" gives Japanese. LC_MESSAGES "C" with the same LANG gives English, because the
// first non-empty variable decides.
Language SessionLanguage(const std::function<std::string(const char*)>& env) {
    auto read = [&](const char* name) -> std::string {
        if (env)
            return env(name);
        const char* value = std::getenv(name);
        return value ? value : "";
    };
    // The first one set decides, as for every program's messages.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const std::string value = read(name);
        if (!value.empty())
            return value.starts_with("ja") ? Language::Japanese : Language::English;
    }
    // No variable set means English.
    return Language::English;
}

Language ChooseLanguage(std::optional<Language> commandLine, const std::string& setting,
                        Language session) {
    if (commandLine)
        return *commandLine;
    if (auto chosen = ParseLanguage(setting))
        return *chosen;
    return session;
}

QString QtTranslationsFolder() {
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

void RemoveLanguage() {
    for (const std::unique_ptr<QTranslator>& translator : Installed())
        QCoreApplication::removeTranslator(translator.get());
    Installed().clear();
    g_current.reset();
    OverrideJapaneseSystem(std::nullopt);
}

bool InstallLanguage(Language language) {
    RemoveLanguage();
    bool complete = true;
    auto install = [&](const QString& name, const QString& folder) {
        auto translator = std::make_unique<QTranslator>();
        // A failed load drops that translator and makes the result false, but the language is
        // still recorded as installed.
        if (!translator->load(name, folder)) {
            complete = false;
            return;
        }
        QCoreApplication::installTranslator(translator.get());
        Installed().push_back(std::move(translator));
    };
    if (language == Language::English) {
        // Qt's own texts are English as they stand.
        install(QStringLiteral("tovrel_en"), QStringLiteral(":/i18n"));
    } else {
        install(QStringLiteral("qtbase_ja"), QtTranslationsFolder());
    }
    g_current = language;
    OverrideJapaneseSystem(language == Language::Japanese);
    return complete;
}

Language CurrentLanguage() {
    // Before any install, the session language is read again on every call.
    return g_current ? *g_current : SessionLanguage();
}

} // namespace ui
