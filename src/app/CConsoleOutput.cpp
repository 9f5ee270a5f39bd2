/*
 * Turns an event name and its fields into one line on the output stream: a JSON object in JSON
 * mode, otherwise "kind key=value ...". Text fields are turned from CP932 into UTF-8 when they are
 * made; number fields go in as written, unquoted, in both forms.
 */
#include "app/CConsoleOutput.h"

#include "platform/CodePage.h"

namespace {

std::string JsonString(const std::string& utf8) {
    std::string out = "\"";
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\u%04x", c);
                out += hex;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

std::string TextValue(const std::string& value) {
    // An empty value is quoted, so it prints as key=""; inside the quotes a line feed becomes a
    // space.
    bool plain = !value.empty() && value.find_first_of(" \t\"=\n\r") == std::string::npos;
    if (plain)
        return value;
    std::string out = "\"";
    for (char c : value) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c == '\n' ? ' ' : c;
    }
    return out + "\"";
}

} // namespace

std::string CConsoleOutput::ToUtf8(const std::string& cp932) {
    if (auto utf8 = platform::Cp932ToUtf8(cp932))
        return *utf8;
    // When the whole text does not convert, each character is tried alone and any that fails
    // becomes "?", so one bad character does not lose the rest.
    std::string out;
    for (std::size_t i = 0; i < cp932.size();) {
        std::size_t n = platform::CharLength(cp932, i);
        auto piece = platform::Cp932ToUtf8(cp932.substr(i, n));
        out += piece ? *piece : "?";
        i += n;
    }
    return out;
}

CConsoleOutput::Field CConsoleOutput::Text(std::string key, const std::string& cp932) {
    return {std::move(key), ToUtf8(cp932), false};
}

void CConsoleOutput::Emit(const std::string& kind, const Fields& fields) {
    std::string line;
    if (m_json) {
        line = "{\"event\":" + JsonString(kind);
        for (const Field& f : fields)
            line += "," + JsonString(f.key) + ":" + (f.number ? f.value : JsonString(f.value));
        line += "}";
    } else {
        line = kind;
        for (const Field& f : fields)
            line += " " + f.key + "=" + (f.number ? f.value : TextValue(f.value));
    }
    std::fprintf(m_out, "%s\n", line.c_str());
    std::fflush(m_out);
}
