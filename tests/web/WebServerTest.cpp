// The web page's server over real loopback sockets: every request is judged
// before it reaches the node (token, Host, Origin, size, form), refusals come
// with the page's security headers, wrong tokens are answered late and then
// refused, and silent or surplus connections are closed. Time-outs follow
// the replaceable clock.
#include "app/CNodeActions.h"
#include "platform/Clock.h"
#include "platform/Timer.h"
#include "platform/WallClock.h"
#include "support/EventLoopWait.h"
#include "support/FakeResponder.h"
#include "support/NodeFixture.h"
#include "web/CWebServer.h"
#include "web/WebAccess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QTcpSocket>
#include <QWebSocket>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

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
    WebFixture() : server(actions, kToken, timers, tokenDir.Path()) {
        WriteBytes(tokenDir / "web-token", kToken + "\n");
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
    // The login form with `token`, from the page's own origin.
    std::string LoginForm(const std::string& token = kToken) const {
        const std::string form = "token=" + token;
        return "POST /login HTTP/1.1\r\nHost: " + host + "\r\n" + Origin() +
               "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
               std::to_string(form.size()) + "\r\n\r\n" + form;
    }
    // A new session's id, from a login with the token (empty when none came).
    std::string Login() {
        const Reply login = Send(LoginForm());
        const std::string set = "Set-Cookie: tovrel-session=";
        const std::size_t at = login.head.find(set);
        if (login.status != 303 || at == std::string::npos)
            return {};
        const std::size_t from = at + set.size();
        return login.head.substr(from, login.head.find(';', from) - from);
    }
    // The cookie of the fixture's session (opened at the first call).
    std::string Cookie() {
        if (session.empty())
            session = Login();
        return CookieOf(session);
    }
    static std::string CookieOf(const std::string& id) {
        return "Cookie: tovrel-session=" + id + "\r\n";
    }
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
    TempFolder tokenDir;
    CWebServer server;
    std::string host;
    std::string session;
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

// A live socket opened with `cookie` (a session's id, or none) and `origin`,
// with an Authorization header when `bearer` is not empty.
std::unique_ptr<QWebSocket> OpenLive(const WebFixture& f, const std::string& cookie,
                                     const std::string& bearer, const QString& origin) {
    auto socket = std::make_unique<QWebSocket>(origin);
    QNetworkRequest request(QUrl(QString::fromStdString("ws://" + f.host + "/ws")));
    if (!cookie.empty())
        request.setRawHeader("Cookie", QByteArray::fromStdString("tovrel-session=" + cookie));
    if (!bearer.empty())
        request.setRawHeader("Authorization", QByteArray::fromStdString("Bearer " + bearer));
    socket->open(request);
    return socket;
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
    // The cookie holds a session's random id, never the token.
    const std::string set = "Set-Cookie: tovrel-session=";
    const std::size_t at = login.head.find(set);
    ASSERT_NE(at, std::string::npos) << login.head;
    const std::string id = login.head.substr(at + set.size(), 32);
    EXPECT_TRUE(login.Has(set + id + "; HttpOnly; SameSite=Strict")) << login.head;
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
    EXPECT_NE(id, kToken);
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
    const std::string session = f.Login();
    auto open = [&](bool cookie, const QString& origin) {
        auto socket = std::make_unique<QWebSocket>(origin);
        QNetworkRequest request(url);
        if (cookie)
            request.setRawHeader("Cookie", QByteArray::fromStdString("tovrel-session=" + session));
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

// The nodes nearby: a table of their own, registered through the page's
// command line, and what changes among them pushed over the live socket.
// A nickname is outside input and comes back as the very text it was.
TEST(WebServer, TheNodesNearbyAreATableAndTheirChangesArePushed) {
    FakeResponder::Shared fake; // outlives the node's actions, which hold the responder
    WebFixture f;
    f.actions.Nearby().UseResponder(std::make_unique<FakeResponder>(fake));
    f.actions.Nearby().Start();
    ASSERT_TRUE(fake.started);
    fake.events.state(nearby::Responder::State::Running, "");
    const std::string hostile = "<img src=x onerror=alert(1)>ベータ";
    fake.events.resolved({2, 0, "Beta"},
                         FakeResolution("Beta", "192.168.1.7", 4100, {"nick=" + hostile}));
    auto events = [&](const std::string& body) {
        std::vector<QJsonObject> out;
        for (const QJsonValue& v : QJsonDocument::fromJson(QByteArray::fromStdString(body))
                                       .object()
                                       .value("events")
                                       .toArray())
            out.push_back(v.toObject());
        return out;
    };

    const Reply table = f.Send(f.Get("/api/nearby", f.Bearer()));
    ASSERT_EQ(table.status, 200);
    std::vector<QJsonObject> rows = events(table.body);
    ASSERT_EQ(rows.size(), 3u) << table.body;
    EXPECT_EQ(rows[0].value("event").toString(), "nearby-state");
    EXPECT_EQ(rows[0].value("state").toString(), "running");
    rows.erase(rows.begin());
    EXPECT_EQ(rows[0].value("event").toString(), "nearby");
    EXPECT_EQ(rows[0].value("index").toInt(), 0);
    EXPECT_EQ(rows[0].value("nickname").toString(), QString::fromStdString(hostile));
    EXPECT_EQ(rows[0].value("host").toString(), "192.168.1.7");
    EXPECT_EQ(rows[0].value("port").toInt(), 4100);
    EXPECT_EQ(rows[0].value("registered").toInt(), 0);
    EXPECT_EQ(rows[1].value("event").toString(), "end");
    EXPECT_EQ(rows[1].value("table").toString(), "nearby");

    // The live socket: the node already seen comes with the first push.
    std::vector<QJsonObject> pushed;
    auto live = OpenLive(f, f.Login(), "", QString::fromStdString("http://" + f.host));
    QObject::connect(live.get(), &QWebSocket::textMessageReceived, [&](const QString& text) {
        for (const QJsonObject& e : events(text.toStdString()))
            pushed.push_back(e);
    });
    auto pushedOf = [&](const char* name) {
        std::vector<QJsonObject> found;
        for (const QJsonObject& e : pushed) {
            if (e.value("event").toString() == QLatin1String(name))
                found.push_back(e);
        }
        return found;
    };
    ASSERT_TRUE(WaitUntil([&] { return !pushedOf("status").empty(); }));
    ASSERT_EQ(pushedOf("nearby-found").size(), 1u);
    EXPECT_EQ(pushedOf("nearby-found")[0].value("host").toString(), "192.168.1.7");

    // Registered through the page: pushed again, now registered; a second
    // that changed nothing pushes nothing of it.
    const Reply added = f.Send(f.Post("/api/command", R"({"line":"add-nearby 0"})", f.Bearer()));
    ASSERT_EQ(added.status, 200);
    ASSERT_EQ(events(added.body).size(), 1u) << added.body;
    EXPECT_EQ(events(added.body)[0].value("event").toString(), "node-added");
    ASSERT_EQ(f.Nodes(), 1u);
    pushed.clear();
    f.clock.Advance(1000);
    ASSERT_TRUE(WaitUntil([&] { return !pushedOf("status").empty(); }));
    ASSERT_EQ(pushedOf("nearby-found").size(), 1u);
    EXPECT_EQ(pushedOf("nearby-found")[0].value("registered").toInt(), 1);
    pushed.clear();
    f.clock.Advance(1000);
    ASSERT_TRUE(WaitUntil([&] { return !pushedOf("status").empty(); }));
    EXPECT_TRUE(pushedOf("nearby-found").empty());

    // The responder goes away: the table says so first, and the push says
    // so and loses the node.
    fake.events.state(nearby::Responder::State::Unavailable, "avahi-daemon is not running");
    rows = events(f.Send(f.Get("/api/nearby", f.Bearer())).body);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].value("event").toString(), "nearby-state");
    EXPECT_EQ(rows[0].value("state").toString(), "unavailable");
    EXPECT_EQ(rows[0].value("reason").toString(), "avahi-daemon is not running");
    pushed.clear();
    f.clock.Advance(1000);
    ASSERT_TRUE(WaitUntil([&] { return !pushedOf("status").empty(); }));
    EXPECT_EQ(pushedOf("nearby-unavailable").size(), 1u);
    ASSERT_EQ(pushedOf("nearby-lost").size(), 1u);
    EXPECT_EQ(pushedOf("nearby-lost")[0].value("host").toString(), "192.168.1.7");

    // The announce setting through the page.
    EXPECT_EQ(f.Send(f.Post("/api/command", R"({"line":"set announce off"})", f.Bearer())).status,
              200);
    EXPECT_FALSE(f.actions.Nearby().IsAnnouncing());
    rows = events(f.Send(f.Get("/api/settings", f.Bearer())).body);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0].value("announce").toString(), "off");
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

TEST(WebServer, ALogoutEndsItsSessionAndANewTokenEndsEverySessionAndTheOldToken) {
    WebFixture f;
    const std::string first = f.Login();
    const std::string second = f.Login();
    ASSERT_EQ(first.size(), 32u);
    ASSERT_EQ(second.size(), 32u);
    EXPECT_NE(first, second);
    const std::string firstCookie = WebFixture::CookieOf(first);
    const std::string secondCookie = WebFixture::CookieOf(second);
    const QString page = QString::fromStdString("http://" + f.host);
    auto firstLive = OpenLive(f, first, "", page);
    auto secondLive = OpenLive(f, second, "", page);
    auto scriptLive = OpenLive(f, "", kToken, QString());
    ASSERT_TRUE(WaitUntil([&] {
        return firstLive->state() == QAbstractSocket::ConnectedState &&
               secondLive->state() == QAbstractSocket::ConnectedState &&
               scriptLive->state() == QAbstractSocket::ConnectedState;
    }));

    // A logout needs the page's own origin, as every change made with the cookie.
    EXPECT_EQ(f.Send(f.Post("/logout", "", firstCookie + f.Origin("http://evil.example"))).status,
              403);
    EXPECT_EQ(f.Send(f.Post("/logout", "", firstCookie)).status, 403);
    EXPECT_EQ(f.Send(f.Get("/api/status", firstCookie)).status, 200);
    const Reply logout = f.Send(f.Post("/logout", "", firstCookie + f.Origin()));
    EXPECT_EQ(logout.status, 200);
    EXPECT_TRUE(logout.Has("Set-Cookie: tovrel-session=; Max-Age=0; HttpOnly; SameSite=Strict"))
        << logout.head;
    const Reply ended = f.Send(f.Get("/api/status", firstCookie), CWebServer::kSlowAnswerMs);
    EXPECT_EQ(ended.status, 401);
    EXPECT_TRUE(ended.Has("Set-Cookie: tovrel-session=; Max-Age=0")) << "the browser forgets it";
    EXPECT_TRUE(WaitUntil([&] { return firstLive->state() == QAbstractSocket::UnconnectedState; }))
        << "its live socket is closed";
    EXPECT_EQ(f.Send(f.Get("/api/status", secondCookie)).status, 200) << "the other goes on";
    EXPECT_EQ(secondLive->state(), QAbstractSocket::ConnectedState);

    // A new token: not from another site, then with the bearer.
    const std::string file = f.tokenDir / "web-token";
    EXPECT_EQ(
        f.Send(f.Post("/api/token", "", secondCookie + f.Origin("http://evil.example"))).status,
        403);
    EXPECT_EQ(ReadBytes(file), kToken + "\n");
    const Reply renewed = f.Send(f.Post("/api/token", "", f.Bearer()));
    EXPECT_EQ(renewed.status, 200) << renewed.body;
    EXPECT_NE(renewed.body.find(file), std::string::npos) << "the answer names the file";
    const std::string token = ReadBytes(file).substr(0, 32);
    EXPECT_EQ(ReadBytes(file), token + "\n");
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
    EXPECT_NE(token, kToken);
    EXPECT_EQ(renewed.body.find(token), std::string::npos) << "never the token itself";
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    EXPECT_EQ(f.Send(f.Get("/api/status", secondCookie), CWebServer::kSlowAnswerMs).status, 401);
    EXPECT_EQ(f.Send(f.Get("/api/status", f.Bearer()), CWebServer::kSlowAnswerMs).status, 401)
        << "the old token";
    EXPECT_EQ(f.Send(f.Get("/api/status", f.Bearer(token))).status, 200);
    EXPECT_TRUE(WaitUntil([&] {
        return secondLive->state() == QAbstractSocket::UnconnectedState &&
               scriptLive->state() == QAbstractSocket::UnconnectedState;
    })) << "the live sockets of the old token and its sessions are closed";

    // The page's own session may ask for a new token too; its cookie is cleared.
    const Reply login = f.Send(f.LoginForm(token));
    ASSERT_EQ(login.status, 303);
    const std::size_t at = login.head.find("tovrel-session=");
    ASSERT_NE(at, std::string::npos);
    const std::string third = WebFixture::CookieOf(login.head.substr(at + 15, 32));
    const Reply again = f.Send(f.Post("/api/token", "", third + f.Origin()));
    EXPECT_EQ(again.status, 200);
    EXPECT_TRUE(again.Has("Set-Cookie: tovrel-session=; Max-Age=0")) << again.head;
    EXPECT_NE(ReadBytes(file).substr(0, 32), token);
}

TEST(WebServer, AWrongSessionCountsAsAWrongToken) {
    WebFixture f;
    for (int i = 0; i < web::FailureLimiter::kMaxFailures; ++i) {
        SCOPED_TRACE(i);
        // A value that looks like a session id, and one that does not.
        const std::string id = i % 2 ? std::string(32, static_cast<char>('a' + i)) : "x";
        const Reply r =
            f.Send(f.Get("/api/status", WebFixture::CookieOf(id)), CWebServer::kSlowAnswerMs);
        EXPECT_EQ(r.status, 401);
    }
    EXPECT_EQ(f.Send(f.Get("/api/status", f.Bearer())).status, 429);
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

TEST(WebToken, ANewTokenReplacesTheFileWholeAndOwnerOnly) {
    TempFolder dir;
    std::string error;
    const auto first = web::LoadOrMakeToken(dir.Path(), error);
    ASSERT_TRUE(first) << error;
    ::chmod((dir / "web-token").c_str(), 0644); // a mode someone loosened
    WriteBytes(dir / "web-token.new", "left by a stop half way");
    ::chmod((dir / "web-token.new").c_str(), 0666);
    const auto second = web::ReplaceToken(dir.Path(), error);
    ASSERT_TRUE(second) << error;
    EXPECT_NE(second, first);
    EXPECT_EQ(ReadBytes(dir / "web-token"), *second + "\n");
    EXPECT_EQ(web::LoadOrMakeToken(dir.Path(), error), second);
    struct stat info {};
    ASSERT_EQ(::stat((dir / "web-token").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_NE(::stat((dir / "web-token.new").c_str(), &info), 0) << "nothing left beside it";

    error.clear();
    EXPECT_FALSE(web::ReplaceToken(dir / "missing/", error));
    EXPECT_NE(error.find("web-token"), std::string::npos) << error;
}

TEST(WebToken, SessionsAreRandomBoundedAndEndOneByOneOrAll) {
    web::Sessions sessions;
    std::vector<std::string> ids;
    std::string error;
    for (std::size_t i = 0; i <= web::Sessions::kMaxSessions; ++i) {
        const auto id = sessions.Open(error);
        ASSERT_TRUE(id) << error;
        EXPECT_EQ(id->size(), 32u);
        EXPECT_EQ(id->find_first_not_of("0123456789abcdef"), std::string::npos) << *id;
        EXPECT_EQ(std::count(ids.begin(), ids.end(), *id), 0) << "never the same twice";
        ids.push_back(*id);
    }
    EXPECT_EQ(sessions.Count(), web::Sessions::kMaxSessions);
    EXPECT_FALSE(sessions.Valid(ids.front())) << "the oldest was dropped";
    for (std::size_t i = 1; i < ids.size(); ++i)
        EXPECT_TRUE(sessions.Valid(ids[i])) << i;
    EXPECT_FALSE(sessions.Valid(""));
    EXPECT_FALSE(sessions.Valid(ids[1].substr(0, 31)));
    EXPECT_FALSE(sessions.Valid(ids[1] + "0"));
    EXPECT_TRUE(sessions.End(ids[1]));
    EXPECT_FALSE(sessions.End(ids[1]));
    EXPECT_FALSE(sessions.Valid(ids[1]));
    EXPECT_TRUE(sessions.Valid(ids[2]));
    sessions.EndAll();
    for (const std::string& id : ids)
        EXPECT_FALSE(sessions.Valid(id));
}

// The settings form's schedule goes through /api/command, and /api/status
// tells which pair of caps holds; the page has its words for both codes.
TEST(WebServer, TheStatusTellsWhichPairOfCapsHolds) {
    platform::ManualWallClock wall({2, 10 * 60}); // Tuesday 10:00
    WebFixture f;
    const auto pairNow = [&] {
        const Reply status = f.Send(f.Get("/api/status", f.Bearer()));
        const QJsonArray list = QJsonDocument::fromJson(QByteArray::fromStdString(status.body))
                                    .object()
                                    .value("events")
                                    .toArray();
        return list.isEmpty() ? QString() : list[0].toObject().value("cap-pair").toString();
    };
    EXPECT_EQ(pairNow(), "usual");
    for (const char* line : {"set alt-upload-cap 1000", "set cap-days mon,tue", "set cap-from 9:00",
                             "set cap-to 17:00", "set cap-schedule on"}) {
        const std::string body = std::string(R"({"line":")") + line + R"("})";
        EXPECT_EQ(f.Send(f.Post("/api/command", body, f.Bearer())).status, 200) << line;
    }
    EXPECT_EQ(pairNow(), "alternative");
    EXPECT_EQ(f.actions.Settings().CurrentSettings().altUploadCap, 1000);

    const Reply script = f.Send(f.Get("/app.js", f.Bearer()));
    for (const char* words : {"代替の上限", "通常の上限", "alternative caps", "usual caps"})
        EXPECT_NE(script.body.find(words), std::string::npos) << words;
}

// The folder action of a result row: a result that is not there is refused,
// and the page has the button and its words.
TEST(WebServer, TheFolderDownloadNeedsAResultAndThePageOffersIt) {
    WebFixture f;
    const Reply refused = f.Send(f.Post("/api/download-folder", R"({"index":0})", f.Bearer()));
    EXPECT_EQ(refused.status, 400);
    EXPECT_NE(refused.body.find("no such result"), std::string::npos) << refused.body;
    const Reply folders = f.Send(f.Get("/api/folders", f.Bearer()));
    EXPECT_EQ(folders.status, 200);
    EXPECT_NE(folders.body.find(R"("table":"folder-download")"), std::string::npos) << folders.body;
    const Reply script = f.Send(f.Get("/app.js", f.Bearer()));
    for (const char* text : {"/api/download-folder", "#folder-table", "フォルダをダウンロード",
                             "Download folder", "folder-registered"})
        EXPECT_NE(script.body.find(text), std::string::npos) << text;
}
