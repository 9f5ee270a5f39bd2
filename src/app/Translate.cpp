/*
 * Translates a UTF-8 source text through Qt and hands the result back as CP932.
 */
#include "app/Translate.h"

#include "platform/CodePage.h"

#include <QCoreApplication>

std::string TrCp932(const char* context, const char* sourceUtf8) {
    return platform::Cp932(QCoreApplication::translate(context, sourceUtf8).toStdString());
}
