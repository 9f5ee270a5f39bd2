// The web page's own request handling in front of the HTTP library: the
// byte checks of RequestGuard, fed whole and in pieces (the verdict must not
// depend on how the bytes were cut, and a head let through holds no line
// break or control byte), and the header readers (Host, Origin, cookie,
// bearer, language) on whatever a head may carry.
#include "web/RequestGuard.h"
#include "web/WebAccess.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

bool Clean(const std::string& text) {
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u == '\r' || u == '\n' || u == 0 || u == 0x7F)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::size_t piece = 1 + data[0] % 17; // the first byte says how to cut the rest
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

    RequestGuard whole;
    int heads = 0;
    whole.onHead = [&heads](const RequestGuard::Head& head) {
        ++heads;
        if (!Clean(head.method) || !Clean(head.target) || head.target.empty() ||
            head.target[0] != '/')
            __builtin_trap();
        for (const auto& [name, value] : head.headers) {
            if (name.empty() || !Clean(name) || !Clean(value))
                __builtin_trap();
        }
        const std::string host = head.Value("host");
        web::HostAllowed(host, "127.0.0.1", 8080);
        web::HostAllowed(host, "::", 8080);
        web::SameOrigin(head.Value("origin"), host);
        web::CookieToken(head.Value("cookie"));
        web::BearerToken(head.Value("authorization"));
        web::PageLanguage(head.Value("accept-language"));
        return 0;
    };
    const int status = whole.Feed(bytes);

    RequestGuard cut;
    int cutStatus = 0;
    for (std::size_t at = 0; at < bytes.size() && cutStatus == 0; at += piece)
        cutStatus = cut.Feed(bytes.substr(at, piece));
    if (status != cutStatus || (status != 0 && status != 400 && status != 413 && status != 431))
        __builtin_trap();
    (void)heads;
    return 0;
}
