#include "store/CCSVHandle.h"

#include "platform/CodePage.h"
#include "platform/NativeFile.h"

#include <algorithm>

bool CCSVHandle::Read(const std::string& path, int rowLimit) {
    clear();
    platform::NativeFile file;
    if (!file.Open(path, platform::NativeFile::Mode::Read))
        return false;

    // `pending` holds the text after the last line break read so far; `scan`
    // is where the character-by-character search for CR LF goes on, always at
    // a character boundary. A line that grows past the limit is skipped up to
    // its CR LF.
    std::string pending;
    std::size_t scan = 0;
    bool skipping = false;
    std::vector<char> chunk(1 << 16);
    std::int64_t total = 0;
    while (m_byteLimit < 0 || total < m_byteLimit) {
        std::int64_t n = file.Read(chunk.data(), chunk.size());
        if (n <= 0)
            break;
        total += n;
        pending.append(chunk.data(), static_cast<std::size_t>(n));
        std::size_t lineStart = 0;
        while (scan < pending.size()) {
            auto c = static_cast<unsigned char>(pending[scan]);
            if (platform::IsLeadByte(c)) {
                if (scan + 1 >= pending.size())
                    break; // its second byte comes with the next chunk
                scan += 2;
                continue;
            }
            if (c != '\r') {
                ++scan;
                continue;
            }
            if (scan + 1 >= pending.size())
                break; // is it CR LF? the next chunk tells
            if (pending[scan + 1] != '\n') {
                ++scan;
                continue;
            }
            if (!skipping) {
                ParseLine(std::string_view(pending).substr(lineStart, scan - lineStart));
                if (size() > static_cast<std::size_t>(rowLimit))
                    return true;
            }
            skipping = false;
            scan += 2;
            lineStart = scan;
        }
        pending.erase(0, lineStart);
        scan -= lineStart;
        if (pending.size() > kMaxLineBytes) {
            // Too long to be a row: drop what was scanned (no CR LF in it) and
            // skip the rest of the line. What is left is at most a CR or a
            // lead byte waiting for its next byte.
            skipping = true;
            pending.erase(0, scan);
            scan = 0;
        }
    }
    return true;
}

void CCSVHandle::ParseLine(std::string_view line) {
    CStringArrayData row;
    std::size_t i = 0;
    if (line.empty()) {
        push_back(std::move(row));
        return;
    }
    // One field per comma and one more (a comma inside quotes only adds
    // room); no byte of a double-byte character is a comma.
    row.reserve(static_cast<std::size_t>(std::count(line.begin(), line.end(), ',')) + 1 +
                m_spareFields);
    while (true) {
        if (line[i] != '"') {
            std::size_t comma = platform::FindChar(line, ',', i);
            if (comma == std::string_view::npos) {
                row.emplace_back(line.substr(i));
                break;
            }
            row.emplace_back(line.substr(i, comma - i));
            i = comma + 1;
        } else {
            std::string field;
            std::size_t j = i + 1;
            while (true) {
                std::size_t quote = platform::FindChar(line, '"', j);
                if (quote == std::string_view::npos)
                    return; // unterminated: no row at all
                field.append(line.substr(j, quote - j));
                if (quote + 1 < line.size() && line[quote + 1] == '"') {
                    field += '"';
                    j = quote + 2;
                    continue;
                }
                i = quote + 1;
                break;
            }
            if (i >= line.size()) {
                row.push_back(std::move(field));
                break;
            }
            if (line[i] != ',')
                break; // text after the closing quote: this field and the rest are dropped
            row.push_back(std::move(field));
            ++i;
        }
        if (i >= line.size())
            break;
    }
    push_back(std::move(row));
}
