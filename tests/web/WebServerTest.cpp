// The web page's server over real loopback sockets: every request is judged
// before it reaches the node (token, Host, Origin, size, form), refusals come
// with the page's security headers, wrong tokens are answered late and then
// refused, and silent or surplus connections are closed. Time-outs follow
// the replaceable clock.
#include "app/CNodeActions.h"
#include "platform/Clock.h"
#include "platform/Timer.h"
#include "support/EventLoopWait.h"
#include "support/NodeFixture.h"
#include "web/CWebServer.h"
#include "web/WebAccess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QWebSocket>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace {

const std::string kToken = "00112233445566778899aabbccddeeff";

struct Reply {
    int status = 0;
    std::string head; // status line and headers, as sent
    std::string body;
    bool closed = false;
    bool Has(const std::string& header) const { return head.find(header) != std::string::npos; }
};

class WebFixture {
public:
    WebFixture() : server(*node, actions, kToken, timers) {
        std::string error;
        EXPECT_TRUE(server.Listen(QHostAddress::LocalHost, 0, error)) << error;
        host = "127.0.0.1:" + std::to_string(server.Port());
    }

    // A connection of its own, ready to send.
    std::unique_ptr<QTcpSocket> Connect() {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, server.Port());
        // Connected, or already closed by a refusal that is then read.
        EXPECT_TRUE(WaitUntil([&] {
            return socket->state() == QAbstractSocket::ConnectedState ||
                   socket->state() == QAbstractSocket::UnconnectedState;
        }));
        return socket;
    }

    // Sends `bytes` and reads one answer (head and Content-Length body),
    // moving the clock by `advanceMs` once the bytes are out.
    Reply Send(const std::string& bytes, std::uint32_t advanceMs = 0) {
        auto socket = Connect();
        socket->write(bytes.data(), static_cast<qint64>(bytes.size()));
        socket->flush();
        if (advanceMs) {
            PumpEvents(50);
            clock.Advance(advanceMs);
        }
        return Read(*socket);
    }

    static Reply Read(QTcpSocket& socket) {
        Reply reply;
        std::string data;
        auto complete = [&] {
            data += socket.readAll().toStdString();
            const std::size_t end = data.find("\r\n\r\n");
            if (end == std::string::npos)
                return socket.state() != QAbstractSocket::ConnectedState;
            const std::size_t at = data.find("Content-Length: ");
            const std::size_t length =
                at != std::string::npos && at < end ? std::stoul(data.substr(at + 16)) : 0;
            return data.size() >= end + 4 + length;
        };
        WaitUntil(complete);
        const std::size_t end = data.find("\r\n\r\n");
        if (end != std::string::npos) {
            reply.head = data.substr(0, end + 2);
            reply.body = data.substr(end + 4);
            if (reply.head.rfind("HTTP/1.1 ", 0) == 0)
                reply.status = std::stoi(reply.head.substr(9, 3));
        }
        // An answer that says it closes the connection may arrive before the
        // close does: wait for it (a server that never closes fails here).
        if (reply.Has("Connection: close")) {
            WaitUntil([&] { return socket.state() != QAbstractSocket::ConnectedState; });
        }
        reply.closed = socket.state() != QAbstractSocket::ConnectedState;
        return reply;
    }

    std::string Get(const std::string& path, const std::string& headers = "") const {
        return "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\n" + headers + "\r\n";
    }
    std::string Post(const std::string& path, const std::string& body,
                     const std::string& headers) const {
        return "POST " + path + " HTTP/1.1\r\nHost: " + host + "\r\n" + headers +
               "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\n\r\n" + body;
    }
    std::string Bearer(const std::string& token = kToken) const {
        return "Authorization: Bearer " + token + "\r\n";
    }
    std::string Cookie() const { return "Cookie: tovrel-session=" + kToken + "\r\n"; }
    std::string Origin(const std::string& origin = "") const {
        return "Origin: " + (origin.empty() ? "http://" + host : origin) + "\r\n";
    }
    // A WebSocket handshake for /ws with `headers` (the key of RFC 6455's
    // example, so its answer's accept value is known).
    std::string Handshake(const std::string& headers) const {
        return "GET /ws HTTP/1.1\r\nHost: " + host +
               "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
               "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n" +
               headers + "\r\n";
    }
    std::string AddNode(const std::string& nick) const {
        return R"({"line":"add-node 127.0.0.1 6000 )" + nick + R"("})";
    }
    std::size_t Nodes() { return node->theCtrlDownList.GetSize(); }

    platform::ManualClock clock;
    platform::ManualTimers timers;
    TestNode node;
    CNodeActions actions{*node};
    CWebServer server;
    std::string host;
};

void ExpectSecurityHeaders(const Reply& r) {
    EXPECT_TRUE(r.Has("Content-Security-Policy: default-src 'none'; script-src 'self';")) << r.head;
    EXPECT_TRUE(r.Has("frame-ancestors 'none'")) << r.head;
    EXPECT_TRUE(r.Has("X-Content-Type-Options: nosniff")) << r.head;
    EXPECT_TRUE(r.Has("Referrer-Policy: no-referrer")) << r.head;
}

// Every header the page's answers carry, and no CORS grant to any site.
void ExpectEverySecurityHeader(const Reply& r) {
    ExpectSecurityHeaders(r);
    EXPECT_TRUE(r.Has("X-Frame-Options: DENY")) << r.head;
    EXPECT_TRUE(r.Has("Cache-Control: no-store")) << r.head;
    EXPECT_FALSE(r.Has("Access-Control-Allow-Origin")) << r.head;
}

const char* const kRoutes[] = {"/",
                               "/index.html",
                               "/app.js",
                               "/app.css",
                               "/icon.svg",
                               "/api/status",
                               "/api/nodes",
                               "/api/connected",
                               "/api/fetched",
                               "/api/downloads",
                               "/api/uploads",
                               "/api/shares",
                               "/api/settings",
                               "/api/search?q=a",
                               "/api/nosuch",
                               "/nosuch"};

} // namespace

TEST(WebServer, EveryRouteButTheLoginNeedsTheToken) {
    WebFixture f;
    for (const char* route : kRoutes) {
        SCOPED_TRACE(route);
        const Reply none = f.Send(f.Get(route));
        EXPECT_EQ(none.status, 401);
        ExpectSecurityHeaders(none);
        const Reply good = f.Send(f.Get(route, f.Bearer()));
        EXPECT_EQ(good.status, std::string(route).find("nosuch") == std::string::npos ? 200 : 404);
        ExpectSecurityHeaders(good);
        EXPECT_EQ(f.Send(f.Get(route, f.Cookie())).status, good.status);
    }
    EXPECT_EQ(f.Send(f.Get("/login")).status, 200);
    EXPECT_EQ(f.Send(f.Get("/login.css")).status, 200);
    for (const char* path : {"/api/command", "/api/download"})
        EXPECT_EQ(f.Send(f.Post(path, f.AddNode("x"), f.Origin())).status, 401) << path;
    EXPECT_EQ(f.Nodes(), 0u);
}

TEST(WebServer, AWrongTokenIsAnsweredLateAndFiveInAMinuteShutTheAddressOut) {
    WebFixture f;
    const std::string wrong = "Authorization: Bearer ffffffffffffffffffffffffffffffff\r\n";
    auto socket = f.Connect();
    const std::string request = f.Get("/api/status", wrong);
    socket->write(request.data(), static_cast<qint64>(request.size()));
    PumpEvents(100);
    EXPECT_EQ(socket->bytesAvailable(), 0) << "no answer before the delay";
    f.clock.Advance(CWebServer::kSlowAnswerMs);
    EXPECT_EQ(WebFixture::Read(*socket).status, 401);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(f.Send(f.Get("/api/status", wrong), CWebServer::kSlowAnswerMs).status, 401);
    // The fifth, by the login form.
    const std::string form = "token=0000";
    EXPECT_EQ(f.Send("POST /login HTTP/1.1\r\nHost: " + f.host + "\r\n" + f.Origin() +
                         "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                         std::to_string(form.size()) + "\r\n\r\n" + form,
                     CWebServer::kSlowAnswerMs)
                  .status,
              401);
    const Reply refused = f.Send(f.Get("/api/status", f.Bearer()));
    EXPECT_EQ(refused.status, 429) << "even the right token, for a minute";
    ExpectSecurityHeaders(refused);
    f.clock.Advance(web::FailureLimiter::kWindowMs);
    EXPECT_EQ(f.Send(f.Get("/api/status", f.Bearer())).status, 200);
}

TEST(WebServer, ALoginSetsAStrictHttpOnlyCookieAndTheLanguageFollowsTheBrowser) {
    WebFixture f;
    const std::string form = "token=" + kToken;
    const Reply login =
        f.Send("POST /login HTTP/1.1\r\nHost: " + f.host + "\r\n" + f.Origin() +
               "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
               std::to_string(form.size()) + "\r\n\r\n" + form);
    EXPECT_EQ(login.status, 303);
    EXPECT_TRUE(login.Has("Set-Cookie: tovrel-session=" + kToken + "; HttpOnly; SameSite=Strict"));
    EXPECT_TRUE(login.Has("Location: /"));
    const Reply crossSite = f.Send(
        "POST /login HTTP/1.1\r\nHost: " + f.host + "\r\n" + f.Origin("http://evil.example") +
        "Content-Length: " + std::to_string(form.size()) + "\r\n\r\n" + form);
    EXPECT_EQ(crossSite.status, 403);
    EXPECT_FALSE(crossSite.Has("Set-Cookie"));
    EXPECT_NE(f.Send(f.Get("/", f.Cookie())).body.find("<html lang=\"ja\""), std::string::npos);
    EXPECT_NE(f.Send(f.Get("/", f.Cookie() + "Accept-Language: en-GB,ja;q=0.5\r\n"))
                  .body.find("<html lang=\"en\""),
              std::string::npos);
    EXPECT_NE(f.Send(f.Get("/")).body.find("id=\"token\""), std::string::npos)
        << "no token: the login page, with 401";
}

TEST(WebServer, AForeignHostIsRefusedWhateverTheToken) {
    WebFixture f;
    const std::string port = std::to_string(f.server.Port());
    for (const std::string& host :
         std::vector<std::string>{"evil.example:" + port, "127.0.0.1:1", "127.0.0.2:" + port}) {
        const Reply r =
            f.Send("GET /api/status HTTP/1.1\r\nHost: " + host + "\r\n" + f.Bearer() + "\r\n");
        EXPECT_EQ(r.status, 403) << host;
        ExpectSecurityHeaders(r);
    }
    EXPECT_EQ(
        f.Send("GET /api/status HTTP/1.1\r\nHost: localhost:" + port + "\r\n" + f.Bearer() + "\r\n")
            .status,
        200);
}

TEST(WebServer, AChangeNeedsTheBearerOrTheCookieWithThePagesOwnOrigin) {
    WebFixture f;
    struct Case {
        const char* name;
        std::string headers;
        int status;
    };
    const Case cases[] = {
        {"cookie, another site's origin", f.Cookie() + f.Origin("http://evil.example"), 403},
        {"cookie, no origin", f.Cookie(), 403},
        {"cookie, origin null", f.Cookie() + "Origin: null\r\n", 403},
        {"cookie, same origin", f.Cookie() + f.Origin(), 200},
        {"bearer, no origin", f.Bearer(), 200},
    };
    std::size_t added = 0;
    for (const Case& c : cases) {
        const Reply r =
            f.Send(f.Post("/api/command", f.AddNode(c.name[0] == 'b' ? "b" : "c"), c.headers));
        EXPECT_EQ(r.status, c.status) << c.name;
        added += c.status == 200 ? 1 : 0;
        EXPECT_EQ(f.Nodes(), added) << c.name;
    }
    const Reply events = f.Send(f.Get("/api/nodes", f.Bearer()));
    const QJsonArray list = QJsonDocument::fromJson(QByteArray::fromStdString(events.body))
                                .object()
                                .value("events")
                                .toArray();
    ASSERT_EQ(list.size(), 3) << events.body << ": two nodes and the table's end";
    EXPECT_EQ(list.last().toObject().value("event").toString(), "end");
    const Reply refused = f.Send(f.Post("/api/command", R"({"line":"quit"})", f.Bearer()));
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(f.Send(f.Post("/api/command", "{not json", f.Bearer())).status, 400);
    EXPECT_EQ(f.Send(f.Post("/api/download", R"({"index":5})", f.Bearer())).status, 400);
}

TEST(WebServer, MalformedAndOversizedRequestsGetTheirStatusAndNeverReachTheNode) {
    WebFixture f;
    const std::string body = f.AddNode("m");
    const std::string auth = f.Bearer();
    struct Case {
        const char* name;
        std::string bytes;
        int status;
    };
    const Case cases[] = {
        {"bare LF", "POST /api/command HTTP/1.1\nHost: " + f.host + "\n" + auth + "\n" + body, 400},
        {"chunked",
         "POST /api/command HTTP/1.1\r\nHost: " + f.host + "\r\n" + auth +
             "Transfer-Encoding: chunked\r\n\r\n" + body,
         400},
        {"two lengths",
         "POST /api/command HTTP/1.1\r\nHost: " + f.host + "\r\n" + auth +
             "Content-Length: 5\r\nContent-Length: 6\r\n\r\n" + body,
         400},
        {"no host",
         "POST /api/command HTTP/1.1\r\n" + auth +
             "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body,
         400},
        {"binary", std::string("\x16\x03\x01\x00\xff", 5), 400},
        {"body over 64 KiB", f.Post("/api/command", body + std::string(65537, ' '), auth), 413},
        {"headers over 16 KiB",
         f.Post("/api/command", body, auth + "X-Fill: " + std::string(16400, 'a') + "\r\n"), 431},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Reply r = f.Send(c.bytes);
        EXPECT_EQ(r.status, c.status);
        EXPECT_TRUE(r.closed);
        ExpectSecurityHeaders(r);
    }
    EXPECT_EQ(f.Nodes(), 0u);
    EXPECT_EQ(f.Send(f.Post("/api/command", body, auth)).status, 200) << "the same, well formed";
    EXPECT_EQ(f.Nodes(), 1u);
}

TEST(WebServer, SilentConnectionsCloseAfterThirtySecondsAndTheSixtyFifthIsRefused) {
    WebFixture f;
    auto slow = f.Connect();
    slow->write("GET /api/status HTTP/1.1\r\nHo");
    PumpEvents(50);
    f.clock.Advance(CWebListener::kIdleMs - 1000);
    PumpEvents(50);
    EXPECT_EQ(slow->state(), QAbstractSocket::ConnectedState);
    f.clock.Advance(1000);
    EXPECT_TRUE(WaitUntil([&] { return slow->state() != QAbstractSocket::ConnectedState; }));

    std::vector<std::unique_ptr<QTcpSocket>> open;
    for (int i = 0; i < CWebListener::kMaxConnections; ++i)
        open.push_back(f.Connect());
    ASSERT_TRUE(
        WaitUntil([&] { return f.server.OpenConnections() == CWebListener::kMaxConnections; }));
    const Reply refused = f.Send(f.Get("/api/status", f.Bearer()));
    EXPECT_EQ(refused.status, 503);
    EXPECT_TRUE(refused.closed);
    open.pop_back();
    ASSERT_TRUE(
        WaitUntil([&] { return f.server.OpenConnections() < CWebListener::kMaxConnections; }));
    EXPECT_EQ(f.Send(f.Get("/api/status", f.Bearer())).status, 200);
}

TEST(WebServer, TheLiveSocketNeedsTheSessionAndPushesStatusAndTransfers) {
    WebFixture f;
    const QUrl url(QString::fromStdString("ws://" + f.host + "/ws"));
    auto open = [&](bool cookie, const QString& origin) {
        auto socket = std::make_unique<QWebSocket>(origin);
        QNetworkRequest request(url);
        if (cookie)
            request.setRawHeader("Cookie", QByteArray::fromStdString("tovrel-session=" + kToken));
        socket->open(request);
        return socket;
    };
    std::vector<QJsonObject> events;
    auto good = open(true, QString::fromStdString("http://" + f.host));
    QObject::connect(good.get(), &QWebSocket::textMessageReceived, [&](const QString& text) {
        for (const QJsonValue& v :
             QJsonDocument::fromJson(text.toUtf8()).object().value("events").toArray())
            events.push_back(v.toObject());
    });
    auto anonymous = open(false, QString::fromStdString("http://" + f.host));
    auto foreign = open(true, "http://evil.example");
    ASSERT_TRUE(WaitUntil([&] { return good->state() == QAbstractSocket::ConnectedState; }))
        << good->errorString().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return !events.empty(); }));
    EXPECT_EQ(events.front().value("event").toString(), "status");
    events.clear();
    f.clock.Advance(1000);
    ASSERT_TRUE(WaitUntil([&] { return !events.empty(); })) << "again a second later";
    EXPECT_TRUE(WaitUntil([&] {
        return anonymous->state() == QAbstractSocket::UnconnectedState &&
               foreign->state() == QAbstractSocket::UnconnectedState;
    }));
}

TEST(WebServer, TheLiveSocketTakesNoForeignOriginAndItsAnswerCarriesTheSecurityHeaders) {
    WebFixture f;
    const std::string cookie = f.Cookie();
    struct Case {
        const char* name;
        std::string headers;
        int status;
    };
    const Case cases[] = {
        {"bearer, no origin (a script)", f.Bearer(), 101},
        {"bearer, the page's origin", f.Bearer() + f.Origin(), 101},
        {"bearer, another site's origin", f.Bearer() + f.Origin("http://evil.example"), 403},
        {"bearer, origin null", f.Bearer() + "Origin: null\r\n", 403},
        {"cookie, the page's origin", cookie + f.Origin(), 101},
        {"cookie, another site's origin", cookie + f.Origin("http://evil.example"), 403},
        {"cookie, no origin", cookie, 403},
        {"nothing, the page's origin", f.Origin(), 401},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Reply r = f.Send(f.Handshake(c.headers));
        EXPECT_EQ(r.status, c.status) << r.head;
        ExpectEverySecurityHeader(r);
        if (c.status == 101) {
            EXPECT_TRUE(r.Has("Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=")) << r.head;
            EXPECT_FALSE(r.Has("Server:")) << r.head;
        } else {
            EXPECT_TRUE(r.closed);
        }
    }
    // "upgrade" missing from Connection: the HTTP library would take the
    // handshake for a plain request, so it is refused before it.
    std::string plain = f.Handshake(f.Bearer());
    plain.replace(plain.find("Connection: Upgrade"), 19, "Connection: keep-alive");
    const Reply refused = f.Send(plain);
    EXPECT_EQ(refused.status, 400);
    EXPECT_TRUE(refused.closed);
}

TEST(WebServer, ConnectionCloseEndsTheConnectionOnceTheAnswerIsOut) {
    WebFixture f;
    const std::string close = "Connection: close\r\n";
    struct Case {
        const char* name;
        std::string bytes;
        std::uint32_t advanceMs;
        int status;
    };
    const Case cases[] = {
        {"an answer at once", f.Get("/api/status", f.Bearer() + close), 0, 200},
        {"a HEAD",
         "HEAD /api/status HTTP/1.1\r\nHost: " + f.host + "\r\n" + f.Bearer() + close + "\r\n", 0,
         200},
        {"a change", f.Post("/api/command", f.AddNode("c"), f.Bearer() + close), 0, 200},
        {"a refusal", f.Get("/api/status", close), 0, 401},
        {"a wrong token, answered a second later",
         f.Get("/api/status", f.Bearer(std::string(32, 'f')) + close), CWebServer::kSlowAnswerMs,
         401},
        {"a search that waits for its sort",
         f.Get("/api/search?q=a", f.Bearer() + "connection: Keep-Alive, CLOSE\r\n"), 0, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Reply r = f.Send(c.bytes, c.advanceMs);
        EXPECT_EQ(r.status, c.status) << r.head;
        EXPECT_TRUE(r.Has("Connection: close")) << r.head;
        EXPECT_TRUE(r.closed) << "the node closes the connection after the answer";
    }
    // Without it the connection stays for the next request.
    auto socket = f.Connect();
    for (int i = 0; i < 2; ++i) {
        const std::string request = f.Get("/api/status", f.Bearer());
        socket->write(request.data(), static_cast<qint64>(request.size()));
        const Reply r = WebFixture::Read(*socket);
        EXPECT_EQ(r.status, 200) << i;
        EXPECT_FALSE(r.Has("Connection: close")) << r.head;
        EXPECT_FALSE(r.closed) << i;
    }
}

TEST(WebServer, TheLoginPageSaysWhereTheTokenIsAndItsIconNeedsNoToken) {
    WebFixture f;
    struct Case {
        const char* lang;
        std::string headers;
        const char* folderWord;
    };
    const Case cases[] = {
        {"ja", "", "データフォルダ"},
        {"en", "Accept-Language: en-US,en;q=0.9\r\n", "data folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang);
        const Reply page = f.Send(f.Get("/login", c.headers));
        ASSERT_EQ(page.status, 200);
        EXPECT_NE(page.body.find(c.folderWord), std::string::npos);
        EXPECT_NE(page.body.find("cat ~/.local/share/tovrel/web-token"), std::string::npos);
        EXPECT_EQ(page.body.find("表示"), std::string::npos) << "the node never prints it";
        EXPECT_EQ(page.body.find("prints"), std::string::npos) << "the node never prints it";
        // The icon the page names is served without the token.
        const std::string link = "<link rel=\"icon\" href=\"";
        const std::size_t at = page.body.find(link);
        ASSERT_NE(at, std::string::npos);
        const std::size_t from = at + link.size();
        const std::string icon = page.body.substr(from, page.body.find('"', from) - from);
        const Reply served = f.Send(f.Get(icon));
        EXPECT_EQ(served.status, 200) << icon;
        EXPECT_TRUE(served.Has("Content-Type: image/svg+xml")) << served.head;
        EXPECT_NE(served.body.find("<svg"), std::string::npos);
        ExpectEverySecurityHeader(served);
    }
}

TEST(WebToken, MadeOnceOwnerOnlyAndKeptAcrossStarts) {
    TempFolder dir;
    std::string error;
    const auto first = web::LoadOrMakeToken(dir.Path(), error);
    ASSERT_TRUE(first) << error;
    EXPECT_EQ(first->size(), 32u);
    struct stat info {};
    ASSERT_EQ(::stat((dir / "web-token").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(web::LoadOrMakeToken(dir.Path(), error), first);
    TempFolder other;
    EXPECT_NE(web::LoadOrMakeToken(other.Path(), error), first);
    WriteBytes(other / "web-token", "short\n");
    EXPECT_FALSE(web::LoadOrMakeToken(other.Path(), error));
    EXPECT_NE(error.find("web-token"), std::string::npos);
}
