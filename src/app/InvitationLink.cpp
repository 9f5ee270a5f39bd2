/*
 * Reads and writes invitation link texts. Parse trims the text, checks its length and scheme, and
 * splits HOST:PORT from the query. It then decodes nick, file and size with the helpers here,
 * stopping at the first bad part with the LinkError that names it. Text builds the reverse,
 * percent-encoding the CP932 texts as UTF-8 so Parse can read them back.
 */
#include "app/InvitationLink.h"

#include "app/ActionOutcome.h"
#include "platform/CodePage.h"
#include "platform/HostAddress.h"

#include <QByteArray>
#include <QHostAddress>
#include <charconv>

namespace {

// A host as a link may name it: an IPv6 address (brackets taken off
// already), a dotted IPv4 address, or a host name of letters, digits, '-'
// and '.'.
bool GoodHost(const std::string& host) {
    // 253 is the longest a DNS name may be. IPv6 literals skip the character check below because
    // they hold ':'.
    if (host.empty() || host.size() > 253)
        return false;
    if (platform::IsIPv6Literal(host))
        return true;
    for (const char c : host) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '.';
        if (!ok)
            return false;
    }
    return true;
}

// from_chars takes no '+', spaces or trailing text, so "8080" passes while "+80" and "80x" fail.
// Leading zeros are read, so "080" gives 80.
bool WholeNumber(std::string_view text, std::int64_t min, std::int64_t max, std::int64_t& value) {
    if (text.empty())
        return false;
    const char* end = text.data() + text.size();
    const auto [stop, code] = std::from_chars(text.data(), end, value);
    return code == std::errc() && stop == end && value >= min && value <= max;
}

// A percent-encoded UTF-8 text as CP932, or nothing when it is no UTF-8,
// CP932 cannot hold it, or it holds a control character.
std::optional<std::string> DecodeText(std::string_view encoded) {
    const QByteArray utf8 = QByteArray::fromPercentEncoding(
        QByteArray(encoded.data(), static_cast<qsizetype>(encoded.size())).replace('+', ' '));
    const std::string text = utf8.toStdString();
    // Invalid UTF-8 is replaced when read into a QString, so a round trip that changes the bytes
    // shows the input was not UTF-8.
    if (QString::fromUtf8(utf8).toUtf8() != utf8)
        return std::nullopt; // not UTF-8
    auto cp932 = platform::Utf8ToCp932(text);
    if (!cp932 || HasControlCharacter(*cp932))
        return std::nullopt;
    return cp932;
}

std::string EncodeText(const std::string& cp932) {
    // A text that cannot be converted to UTF-8 is written as empty.
    const std::string utf8 = platform::Cp932ToUtf8(cp932).value_or(std::string());
    return QByteArray(utf8.data(), static_cast<qsizetype>(utf8.size()))
        .toPercentEncoding()
        .toStdString();
}

} // namespace

const char* LinkErrorCode(LinkError error) {
    switch (error) {
    case LinkError::TooLong:
        return "too-long";
    case LinkError::Scheme:
        return "scheme";
    case LinkError::Malformed:
        return "malformed";
    case LinkError::Host:
        return "host";
    case LinkError::Port:
        return "port";
    case LinkError::Nickname:
        return "nickname";
    case LinkError::Path:
        return "path";
    case LinkError::Size:
        return "size";
    case LinkError::None:
        break;
    }
    // None and any value outside the enum give "".
    return "";
}

std::optional<InvitationLink> InvitationLink::Parse(std::string_view text, LinkError& error) {
    // Only spaces and tabs are trimmed at the front; line ends are also trimmed at the back, where
    // a pasted link may carry one.
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' ||
                             text.back() == '\r'))
        text.remove_suffix(1);
    error = LinkError::None;
    if (text.size() > kMaxLength) {
        error = LinkError::TooLong;
        return std::nullopt;
    }
    const std::string prefix = std::string(kScheme) + "://";
    if (text.size() < prefix.size() ||
        QByteArray(text.data(), static_cast<qsizetype>(prefix.size())).toLower().toStdString() !=
            prefix) {
        error = LinkError::Scheme;
        return std::nullopt;
    }
    text.remove_prefix(prefix.size());
    // HOST:PORT up to the first '/' or '?'.
    const std::size_t authorityEnd = text.find_first_of("/?");
    const std::string authority(text.substr(0, authorityEnd));
    std::string_view rest =
        authorityEnd == std::string_view::npos ? std::string_view() : text.substr(authorityEnd);
    for (const char c : authority) {
        const auto byte = static_cast<unsigned char>(c);
        // Spaces, control bytes and non-ASCII bytes are refused before splitting, so host and port
        // hold printable ASCII only.
        if (byte <= 0x20 || byte >= 0x7F) {
            error = LinkError::Host;
            return std::nullopt;
        }
    }
    std::string host;
    std::string portText;
    if (!platform::SplitHostPort(authority, host, portText)) {
        // A failed split of a non-empty authority is blamed on the port.
        error = authority.empty() ? LinkError::Host : LinkError::Port;
        return std::nullopt;
    }
    // An IPv6 address must come in brackets: without them its last ':' would
    // be taken for the port's.
    if (platform::IsIPv6Literal(host) && authority.front() != '[') {
        error = LinkError::Host;
        return std::nullopt;
    }
    if (!GoodHost(host)) {
        error = LinkError::Host;
        return std::nullopt;
    }
    std::int64_t port = 0;
    if (!WholeNumber(portText, 1, 65535, port)) {
        error = LinkError::Port;
        return std::nullopt;
    }
    InvitationLink link;
    link.host = host;
    link.port = static_cast<int>(port);
    // After the authority only "", "/", "?..." or "/?..." is accepted; for example, "/share" is
    // Malformed.
    if (!rest.empty() && rest.front() == '/')
        rest.remove_prefix(1);
    if (!rest.empty() && rest.front() != '?') {
        error = LinkError::Malformed;
        return std::nullopt;
    }
    if (!rest.empty())
        rest.remove_prefix(1);
    bool sawFile = false;
    bool sawSize = false;
    while (!rest.empty()) {
        const std::size_t amp = rest.find('&');
        const std::string_view item = rest.substr(0, amp);
        // Items are parted by '&', and empty ones are skipped. An item without '=' has an empty
        // value, and a key given twice keeps its last value.
        rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
        if (item.empty())
            continue;
        const std::size_t eq = item.find('=');
        const std::string_view key = item.substr(0, eq);
        const std::string_view value =
            eq == std::string_view::npos ? std::string_view() : item.substr(eq + 1);
        if (key == "nick") {
            auto nick = DecodeText(value);
            if (!nick) {
                error = LinkError::Nickname;
                return std::nullopt;
            }
            link.nickname = *nick;
        } else if (key == "file") {
            auto path = DecodeText(value);
            if (!path || path->empty()) {
                error = LinkError::Path;
                return std::nullopt;
            }
            link.path = *path;
            sawFile = true;
        } else if (key == "size") {
            std::int64_t size = 0;
            if (!WholeNumber(value, 0, INT64_MAX, size)) {
                error = LinkError::Size;
                return std::nullopt;
            }
            link.size = size;
            sawSize = true;
        }
        // Other keys are for later versions: left alone.
    }
    // file and size go together. A link with just one of them names the missing part, so a file
    // without a size gives Size.
    if (sawFile != sawSize) {
        error = sawFile ? LinkError::Size : LinkError::Path;
        return std::nullopt;
    }
    link.hasFile = sawFile;
    return link;
}

std::string InvitationLink::Text() const {
    std::string text = std::string(kScheme) + "://" + platform::JoinHostPort(host, port) +
                       "/?nick=" + EncodeText(nickname);
    if (hasFile)
        text += "&file=" + EncodeText(path) + "&size=" + std::to_string(size);
    return text;
}
