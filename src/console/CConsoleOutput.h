#pragma once
// What the headless node prints: one line per event, either as text
//   kind key=value key="value with blanks"
// or, with --json, as one JSON object per line
//   {"event":"kind","key":"value","count":3}
// Engine texts (CP932) are printed in UTF-8. The web page collects the same
// events as JSON objects instead (one writer for both, so the page and
// --json never differ in a name or a key).
#include <QJsonArray>
#include <QJsonObject>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

class CConsoleOutput {
public:
    struct Field {
        std::string key;
        std::string value; // UTF-8
        bool isNumber = false;
        std::int64_t number = 0;
    };
    using Fields = std::vector<Field>;

    explicit CConsoleOutput(bool json, std::FILE* out = stdout) : m_json(json), m_out(out) {}
    // Collects every event into `events` as a JSON object, printing nothing.
    explicit CConsoleOutput(QJsonArray& events) : m_json(true), m_collected(&events) {}

    void Emit(const std::string& kind, const Fields& fields = {});
    bool IsJson() const { return m_json; }
    // The JSON object of an event: {"event":kind, key: value...}.
    static QJsonObject JsonEvent(const std::string& kind, const Fields& fields);

    // Field helpers: a CP932 engine text, a UTF-8 text, a number.
    static Field Text(std::string key, const std::string& cp932);
    static Field Utf8(std::string key, std::string utf8) {
        return {std::move(key), std::move(utf8), false};
    }
    static Field Number(std::string key, std::int64_t value) {
        return {std::move(key), std::to_string(value), true, value};
    }
    // CP932 to UTF-8, with bytes that are no CP932 character shown as "?".
    static std::string ToUtf8(const std::string& cp932);

private:
    bool m_json;
    std::FILE* m_out = nullptr;
    QJsonArray* m_collected = nullptr;
};
