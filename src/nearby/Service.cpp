/*
 * Check runs its tests in a fixed order and returns at the first refusal, so size limits are
 * tested before any text is decoded. ChooseAddress ranks the addresses a service was seen at.
 */
#include "nearby/Service.h"

#include "platform/HostAddress.h"

#include <QHostAddress>
#include <QString>

namespace nearby {

namespace {

// Invalid UTF-8 decodes to replacement characters and then encodes back to different bytes. A
// literal U+FFFD in the input round-trips unchanged, but the contains test still refuses it.
bool IsUtf8(const std::string& text) {
    const QString decoded = QString::fromUtf8(text);
    return decoded.toUtf8().toStdString() == text && !decoded.contains(QChar::ReplacementCharacter);
}

bool HasControlCharacter(const std::string& text) {
    for (const QChar c : QString::fromUtf8(text)) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ||
            c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return true;
    }
    return false;
}

bool IsName(const std::string& text) {
    return !text.empty() && text.size() <= kMaxNameBytes && IsUtf8(text) &&
           !HasControlCharacter(text);
}

std::optional<std::string> TxtValue(const std::vector<std::string>& txt, const std::string& key) {
    for (const std::string& entry : txt) {
        // The first matching entry wins. "nick=" alone matches, because its 5 bytes exceed the
        // key's 4, and yields "", which then fails as BadNickname.
        if (entry.size() > key.size() && entry.compare(0, key.size() + 1, key + "=") == 0)
            return entry.substr(key.size() + 1);
    }
    return std::nullopt;
}

bool IsLinkLocal(const std::string& text) {
    return QHostAddress(QString::fromStdString(text)).isLinkLocal();
}

} // namespace

Checked Check(const Resolved& resolved) {
    Checked out;
    if (resolved.txtBytes > kMaxTxtBytes || resolved.txtStrings > kMaxTxtStrings) {
        out.refusal = Refusal::TxtTooLarge;
        return out;
    }
    if (!IsName(resolved.name)) {
        out.refusal = Refusal::BadName;
        return out;
    }
    if (resolved.port < 1 || resolved.port > 65535) {
        out.refusal = Refusal::BadPort;
        return out;
    }
    const QHostAddress address(QString::fromStdString(resolved.address.text));
    const bool ipv6 = address.protocol() == QAbstractSocket::IPv6Protocol;
    // An address that carries its own "%scope" is refused, because scopes are added only by
    // ChooseAddress from the interface name.
    if (address.isNull() || ipv6 != resolved.address.ipv6 ||
        resolved.address.text.find('%') != std::string::npos) {
        out.refusal = Refusal::BadAddress;
        return out;
    }
    // A missing "nick=" falls back to the instance name, which has already passed IsName.
    out.nickname = TxtValue(resolved.txt, "nick").value_or(resolved.name);
    if (out.nickname.empty() || out.nickname.size() > kMaxNameBytes || !IsUtf8(out.nickname)) {
        out.refusal = Refusal::BadNickname;
        return out;
    }
    if (HasControlCharacter(out.nickname)) {
        out.refusal = Refusal::ControlCharacter;
        return out;
    }
    const std::string version = TxtValue(resolved.txt, "version").value_or("");
    // The version is shown, never acted on: printable ASCII only.
    bool printable = version.size() <= 16;
    // A version longer than 16 bytes, or one containing a space, control or non-ASCII byte,
    // becomes empty rather than refusing the sighting.
    for (const char c : version)
        printable = printable && c > ' ' && c < 0x7f;
    out.version = printable ? version : "";
    return out;
}

std::optional<std::string> ChooseAddress(const std::vector<Address>& seen) {
    const Address* global6 = nullptr;
    const Address* local6 = nullptr;
    for (const Address& a : seen) {
        if (platform::IsContainerOrTunnelInterface(a.interfaceName))
            continue;
        // The first IPv4 address wins at once, in the order given. Among IPv6 addresses, only the
        // first global one and the first link-local one are kept.
        if (!a.ipv6)
            return a.text;
        if (!IsLinkLocal(a.text)) {
            if (!global6)
                global6 = &a;
        } else if (!local6 && !a.interfaceName.empty()) {
            local6 = &a;
        }
    }
    if (global6)
        return global6->text;
    // Address "fe80::1" seen on "eth0" becomes "fe80::1%eth0".
    if (local6)
        return local6->text + "%" + local6->interfaceName;
    return std::nullopt;
}

} // namespace nearby
