/*
 * Each write reads the whole file, splits it into lines that keep their own line endings, and
 * patches only the lines of the keys written. It then joins the lines and replaces the file.
 * Sections and keys are found by trimmed names compared in lower ASCII. Every lookup rereads the
 * file, so GetInt and GetString see the file as it is now, with no cache.
 */
#include "store/CIniCreate.h"

#include "platform/CodePage.h"
#include "platform/NativeFile.h"
#include "store/FileUtil.h"
#include "store/TextUtil.h"

#include <optional>
#include <vector>

namespace {

struct Line {
    std::string text;   // without its line end
    std::string ending; // "\r\n", "\n" or "" for a last line without one
};

// An empty path, a failed open or a read error gives nullopt. An empty file gives an empty string,
// so callers can tell a missing file from an empty one.
std::optional<std::string> ReadWholeFile(const std::string& path) {
    platform::NativeFile file;
    if (path.empty() || !file.Open(path, platform::NativeFile::Mode::Read))
        return std::nullopt;
    std::string bytes;
    char buffer[8192];
    while (true) {
        std::int64_t n = file.Read(buffer, sizeof buffer);
        // A read error drops everything read so far rather than returning part of the file.
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
}

// Only LF ends a line. A CR just before it moves into the ending, and any other CR stays in the
// text. For example, "a\r\nb" gives {"a","\r\n"} and {"b",""}. A final LF adds no empty line.
std::vector<Line> SplitLines(const std::string& bytes) {
    std::vector<Line> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t nl = bytes.find('\n', start);
        if (nl == std::string::npos) {
            lines.push_back({bytes.substr(start), ""});
            break;
        }
        std::size_t end = nl;
        std::string ending = "\n";
        // The end > start test keeps an empty line from reading the byte before its own start.
        if (end > start && bytes[end - 1] == '\r') {
            --end;
            ending = "\r\n";
        }
        lines.push_back({bytes.substr(start, end - start), ending});
        start = nl + 1;
    }
    return lines;
}

std::string Trim(std::string_view s) {
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    // A trailing CR is trimmed too, so a stray CR never becomes part of a name or value.
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r'))
        --e;
    return std::string(s.substr(b, e - b));
}

bool SameName(std::string_view a, std::string_view b) {
    return platform::LowerAscii(Trim(a)) == platform::LowerAscii(Trim(b));
}

// The section name of a "[name]" line, or nullopt for any other line.
std::optional<std::string> SectionOf(const std::string& line) {
    std::string t = Trim(line);
    // Text after the first "]" is ignored: "[ Sec ] ;x" gives "Sec".
    if (t.size() < 2 || t.front() != '[')
        return std::nullopt;
    std::size_t close = platform::FindChar(t, ']');
    if (close == std::string::npos)
        return std::nullopt;
    return Trim(std::string_view(t).substr(1, close - 1));
}

// Splits a "key=value" line; false for comments and lines without "=".
bool KeyValueOf(const std::string& line, std::string& key, std::string& value) {
    std::string t = Trim(line);
    // The split is at the first "=", so a value may hold "=": "a=b=c" gives key "a" and value
    // "b=c".
    if (t.empty() || t[0] == ';' || t[0] == '[')
        return false;
    std::size_t eq = platform::FindChar(t, '=');
    if (eq == std::string::npos)
        return false;
    key = Trim(std::string_view(t).substr(0, eq));
    value = Trim(std::string_view(t).substr(eq + 1));
    return true;
}

struct Located {
    // Each index stays -1 when that part is not found.
    int sectionLine = -1; // index of the "[section]" line
    int lastLine = -1;    // last non-blank line of that section
    int keyLine = -1;     // the key's line
    std::string value;
};

Located Locate(const std::vector<Line>& lines, const std::string& section, const std::string& key) {
    Located found;
    bool inside = false;
    for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
        const std::string& text = lines[static_cast<std::size_t>(i)].text;
        if (auto name = SectionOf(text)) {
            // The next section header ends the search, so a later section with the same name is
            // never read or written.
            if (inside)
                break;
            if (SameName(*name, section)) {
                inside = true;
                found.sectionLine = found.lastLine = i;
            }
            continue;
        }
        if (!inside)
            continue;
        // Tracking the last non-blank line lets new keys go before the blank lines that separate
        // this section from the next.
        if (!Trim(text).empty())
            found.lastLine = i;
        std::string k;
        std::string v;
        // The first matching key wins; later duplicates are neither read nor rewritten.
        if (found.keyLine < 0 && KeyValueOf(text, k, v) && SameName(k, key)) {
            found.keyLine = i;
            found.value = v;
        }
    }
    return found;
}

// A value is kept to one line, so its text cannot start a line that would read as another key or
// section.
std::string OneLine(std::string value) {
    for (char& c : value) {
        if (c == '\r' || c == '\n')
            c = ' ';
    }
    return value;
}

} // namespace

void CIniCreate::CreateNew(const std::string& path) {
    m_path = path;
    // The path is bound first, so the next write creates the file from nothing.
    DeleteFileForce(path);
}

bool CIniCreate::WriteInt(const std::string& section, const std::string& key, int value) {
    return WriteString(section, key, std::to_string(value));
}

bool CIniCreate::WriteString(const std::string& section, const std::string& key,
                             const std::string& value) {
    return WriteAll({{section, key, value}});
}

bool CIniCreate::WriteAll(const std::vector<Entry>& entries, bool onlyIfChanged) {
    if (m_path.empty())
        return false;
    // A missing file counts as empty, so the write creates it with only the entries' sections.
    const std::optional<std::string> before = ReadWholeFile(m_path);
    std::vector<Line> lines = SplitLines(before.value_or(std::string()));
    for (const Entry& e : entries) {
        const Line entry{e.key + "=" + OneLine(e.value), "\r\n"};
        // Locate sees the lines changed by earlier entries, so two entries of a new section add
        // one header, with the second key after the first.
        Located at = Locate(lines, e.section, e.key);
        if (at.keyLine >= 0) {
            lines[static_cast<std::size_t>(at.keyLine)].text = entry.text;
        } else if (at.sectionLine >= 0) {
            Line& last = lines[static_cast<std::size_t>(at.lastLine)];
            // Without an ending, the inserted line would be joined onto the section's last line.
            if (last.ending.empty())
                last.ending = "\r\n";
            lines.insert(lines.begin() + at.lastLine + 1, entry);
        } else {
            if (!lines.empty() && lines.back().ending.empty())
                lines.back().ending = "\r\n";
            lines.push_back({"[" + e.section + "]", "\r\n"});
            lines.push_back(entry);
        }
    }
    std::string bytes;
    for (const Line& line : lines)
        bytes += line.text + line.ending;
    // The comparison is with the bytes read before. A missing file has none to compare, so it is
    // always written.
    if (onlyIfChanged && before && *before == bytes)
        return true;
    return WriteFileReplacing(m_path, bytes);
}

std::optional<std::string> CIniCreate::Lookup(const std::string& section,
                                              const std::string& key) const {
    auto bytes = ReadWholeFile(m_path);
    if (!bytes)
        return std::nullopt;
    Located at = Locate(SplitLines(*bytes), section, key);
    if (at.keyLine < 0)
        return std::nullopt;
    return at.value;
}

int CIniCreate::GetInt(const std::string& section, const std::string& key, int def) const {
    auto value = Lookup(section, key);
    if (!value)
        return def;
    // Only the low 32 bits of the parsed number are kept: 4294967297 reads as 1.
    return static_cast<int>(
        static_cast<std::uint32_t>(static_cast<std::uint64_t>(ParseInt64(*value))));
}

std::string CIniCreate::GetString(const std::string& section, const std::string& key,
                                  const std::string& def) const {
    auto found = Lookup(section, key);
    if (!found)
        return def;
    std::string value = *found;
    // Matching outer quotes are stripped: "'abc'" gives abc. A lone quote stays, since two
    // characters are needed.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    if (value.size() > kMaxValueBytes) {
        std::size_t cut = 0;
        while (cut < value.size()) {
            // The cut moves by whole characters, so a double-byte character starting at byte 258
            // would end past 259 and is dropped whole, cutting at 258.
            std::size_t next = cut + platform::CharLength(value, cut);
            if (next > kMaxValueBytes)
                break;
            cut = next;
        }
        value.resize(cut);
    }
    return value;
}
