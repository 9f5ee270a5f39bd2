/*
 * Finds bytes and substrings in CP932 text only at character boundaries by stepping with
 * CharLength, converts between CP932 and UTF-8 through one iconv converter per thread and
 * direction with a shortcut for all-ASCII text, and lowercases ASCII letters without touching
 * double-byte characters.
 */
#include "platform/CodePage.h"

#include <cerrno>
#include <iconv.h>

namespace platform {

std::size_t FindChar(std::string_view text, char c, std::size_t from) {
    // Stepping two bytes past a lead byte skips its trail byte: in the pair 0x81 0x5C the 0x5C is
    // never matched as a backslash.
    for (std::size_t i = from; i < text.size(); i += CharLength(text, i)) {
        if (text[i] == c)
            return i;
    }
    return std::string_view::npos;
}

std::size_t FindLastChar(std::string_view text, char c) {
    std::size_t found = std::string_view::npos;
    for (std::size_t i = 0; i < text.size(); i += CharLength(text, i)) {
        if (text[i] == c)
            found = i;
    }
    return found;
}

std::size_t FindText(std::string_view text, std::string_view needle, std::size_t from) {
    // An empty needle matches at `from` itself, including a `from` equal to the size.
    if (needle.empty())
        return from <= text.size() ? from : std::string_view::npos;
    // Find a candidate with the library's fast search, then make sure it
    // starts at a character boundary: the boundaries are walked forward
    // once, from `from`, so the whole scan stays linear.
    std::size_t boundary = from;
    for (std::size_t at = text.find(needle, from); at != std::string_view::npos;
         at = text.find(needle, at + 1)) {
        while (boundary < at)
            boundary += CharLength(text, boundary);
        // A boundary that stepped past `at` means the match begins on a trail byte, so the next
        // search starts one byte later; for the bytes 0x81 '@' '@' and needle "@", the hit at 1 is
        // passed over and 2 is returned.
        if (boundary == at)
            return at;
    }
    return std::string_view::npos;
}

namespace {

bool IsAscii(std::string_view text) {
    for (const char b : text) {
        if (static_cast<unsigned char>(b) >= 0x80)
            return false;
    }
    return true;
}

// One converter per thread and direction: iconv_t is not thread-safe, and
// opening one costs more than converting a file name.
class Converter {
public:
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Converter() {
        if (m_cd != reinterpret_cast<iconv_t>(-1))
            iconv_close(m_cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    std::optional<std::string> Convert(std::string_view in) {
        if (m_cd == reinterpret_cast<iconv_t>(-1))
            return std::nullopt;
        // Resets any shift state an earlier call left in this thread's converter.
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        std::string out(in.size() * 2 + 16, '\0');
        char* src = const_cast<char*>(in.data());
        std::size_t srcLeft = in.size();
        std::size_t done = 0;
        while (true) {
            char* dst = out.data() + done;
            std::size_t dstLeft = out.size() - done;
            std::size_t r = iconv(m_cd, &src, &srcLeft, &dst, &dstLeft);
            done = out.size() - dstLeft;
            if (r != static_cast<std::size_t>(-1))
                break;
            // E2BIG only means the output is full: src and srcLeft already point past what was
            // converted, so the buffer doubles and the loop goes on; any other error is invalid or
            // incomplete input.
            if (errno != E2BIG)
                return std::nullopt;
            out.resize(out.size() * 2);
        }
        out.resize(done);
        return out;
    }

private:
    iconv_t m_cd;
};

} // namespace

std::optional<std::string> Cp932ToUtf8(std::string_view cp932) {
    // Pure ASCII is the same bytes in both encodings, so no converter is opened.
    if (IsAscii(cp932))
        return std::string(cp932);
    thread_local Converter conv("UTF-8", "CP932");
    return conv.Convert(cp932);
}

std::optional<std::string> Utf8ToCp932(std::string_view utf8) {
    if (IsAscii(utf8))
        return std::string(utf8);
    thread_local Converter conv("CP932", "UTF-8");
    return conv.Convert(utf8);
}

std::string LowerAscii(std::string_view text) {
    std::string out(text);
    for (std::size_t i = 0; i < out.size(); i += CharLength(out, i)) {
        if (out[i] >= 'A' && out[i] <= 'Z')
            out[i] = static_cast<char>(out[i] - 'A' + 'a');
    }
    return out;
}

} // namespace platform

namespace platform {
std::string Cp932(std::string_view utf8) {
    return Utf8ToCp932(utf8).value_or(std::string());
}
} // namespace platform
