/*
 * Writes each event either into a collected JSON array or as one line on a FILE stream, in text
 * form (kind followed by key=value pairs) or as compact JSON. JsonEvent builds the object used by
 * both JSON paths, so the collected form and the --json lines carry the same keys. Engine texts
 * pass through ToUtf8, which converts the whole CP932 string at once and falls back to converting
 * one character at a time.
 */
#include "console/CConsoleOutput.h"

#include "platform/CodePage.h"

#include <QJsonDocument>
#include <QString>

namespace {

std::string TextValue(const std::string& value) {
    // A value is printed bare only when it is non-empty and holds no blank, tab, quote, "=" or
    // line break. An empty value therefore prints as "" rather than leaving "key=" with nothing
    // after it, and a value with a blank in it is quoted.
    bool plain = !value.empty() && value.find_first_of(" \t\"=\n\r") == std::string::npos;
    if (plain)
        return value;
    std::string out = "\"";
    for (char c : value) {
        if (c == '"' || c == '\\')
            out += '\\';
        // A newline becomes a blank, so an event always stays on one line. Quotes and backslashes
        // get a backslash in front of them.
        out += c == '\n' ? ' ' : c;
    }
    return out + "\"";
}

QString Q(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

} // namespace

std::string CConsoleOutput::ToUtf8(const std::string& cp932) {
    // The whole string is tried first. Only when that conversion fails is it converted piece by
    // piece, so that one bad byte does not lose the rest of the text.
    if (auto utf8 = platform::Cp932ToUtf8(cp932))
        return *utf8;
    std::string out;
    for (std::size_t i = 0; i < cp932.size();) {
        // The piece's length comes from platform::CharLength at position i, so a two-byte
        // character is converted as one unit.
        std::size_t n = platform::CharLength(cp932, i);
        auto piece = platform::Cp932ToUtf8(cp932.substr(i, n));
        // A piece that cannot be converted becomes a single "?", and the text around it is kept.
        out += piece ? *piece : "?";
        i += n;
    }
    return out;
}

CConsoleOutput::Field CConsoleOutput::Text(std::string key, const std::string& cp932) {
    return {std::move(key), ToUtf8(cp932)};
}

QJsonObject CConsoleOutput::JsonEvent(const std::string& kind, const Fields& fields) {
    QJsonObject object;
    object.insert(QStringLiteral("event"), Q(kind));
    for (const Field& f : fields) {
        // Number fields go into the JSON as integers. Text fields go in as strings.
        if (f.isNumber)
            object.insert(Q(f.key), static_cast<qint64>(f.number));
        else
            object.insert(Q(f.key), Q(f.value));
    }
    return object;
}

void CConsoleOutput::Emit(const std::string& kind, const Fields& fields) {
    // In collecting mode the event goes only into the array, and nothing is printed.
    if (m_collected) {
        m_collected->append(JsonEvent(kind, fields));
        return;
    }
    std::string line;
    if (m_json) {
        line = QJsonDocument(JsonEvent(kind, fields)).toJson(QJsonDocument::Compact).toStdString();
    } else {
        line = kind;
        for (const Field& f : fields)
            line += " " + f.key + "=" + (f.isNumber ? f.value : TextValue(f.value));
    }
    std::fprintf(m_out, "%s\n", line.c_str());
    // Each line is flushed at once, so a program reading the output through a pipe sees every
    // event as soon as it is emitted.
    std::fflush(m_out);
}
