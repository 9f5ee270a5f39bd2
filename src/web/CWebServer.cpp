#include "web/CWebServer.h"

#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "store/ListRow.h"
#include "store/TextUtil.h"

#include <QFile>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QWebSocket>
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <utility>

namespace {

constexpr const char* kPolicy = "default-src 'none'; script-src 'self'; style-src 'self'; "
                                "img-src 'self'; connect-src 'self'; form-action 'self'; "
                                "base-uri 'none'; frame-ancestors 'none'";

// The headers every answer carries, whoever writes it: the server (Send),
// the listener (RawAnswer) or the WebSocket library (the handshake's answer,
// rewritten on its way out by CWebConnection).
constexpr std::pair<const char*, const char*> kSecurityHeaders[] = {
    {"Content-Security-Policy", kPolicy}, {"X-Content-Type-Options", "nosniff"},
    {"Referrer-Policy", "no-referrer"},   {"X-Frame-Options", "DENY"},
    {"Cache-Control", "no-store"},
};

QByteArray SecurityHeaderLines() {
    QByteArray lines;
    for (const auto& [name, value] : kSecurityHeaders)
        lines += QByteArray(name) + ": " + value + "\r\n";
    return lines;
}

// The cookie's value after a logout, a new token or a wrong session: none,
// and the browser forgets it at once.
constexpr const char* kClearedCookie = "=; Max-Age=0; HttpOnly; SameSite=Strict; Path=/";

// Whether a request's Connection header holds the token "close".
bool AsksToClose(const QByteArray& connection) {
    for (const QByteArray& token : connection.split(','))
        if (token.trimmed().compare("close", Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// A socket's property that says its connection ends after the answer.
constexpr const char* kCloseAfterAnswer = "tovrel-close-after-answer";

const char* Reason(int status) {
    switch (status) {
    case 400:
        return "Bad Request";
    case 413:
        return "Content Too Large";
    case 431:
        return "Request Header Fields Too Large";
    case 503:
        return "Service Unavailable";
    case 403:
        return "Forbidden";
    case 401:
        return "Unauthorized";
    default:
        return "Error";
    }
}

// An answer written by the listener itself, before the library has the
// request: the status, the security headers, and the connection closed.
QByteArray RawAnswer(int status) {
    const QByteArray body =
        QByteArray("{\"event\":\"error\",\"status\":") + QByteArray::number(status) + "}";
    return "HTTP/1.1 " + QByteArray::number(status) + " " + Reason(status) +
           "\r\nContent-Type: application/json\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\nConnection: close\r\n" + SecurityHeaderLines() +
           "\r\n" + body;
}

// The socket of one connection. Once the listener has let a WebSocket
// handshake through, the answer to it is written by the WebSocket library
// (the HTTP library hands the socket to its QWebSocketServer, which writes
// the 101 itself). Neither library lets a program add headers to that
// answer or leave out the Access-Control-Allow-Origin it writes (the
// Origin sent back, or "*" when none was sent), and
// QWebSocketServer::handleConnection on a socket of our own would write the
// same answer. So the answer's head is held here, where every byte the
// library writes passes (QIODevice::writeData), until its blank line, and
// goes out with the Access-Control-* and Server lines left out and the page's
// security headers added; the frames after it pass untouched. Refusals are
// the listener's own answers (RawAnswer) and never reach the library.
class CWebConnection : public QTcpSocket {
public:
    static constexpr qsizetype kMaxHandshakeAnswer = qsizetype{16} * 1024;

    explicit CWebConnection(QObject* parent) : QTcpSocket(parent) {}
    void HoldHandshakeAnswer() { m_holding = true; }

protected:
    qint64 writeData(const char* data, qint64 size) override {
        if (!m_holding)
            return QTcpSocket::writeData(data, size);
        m_held.append(data, static_cast<qsizetype>(size));
        const qsizetype end = m_held.indexOf("\r\n\r\n");
        if (end < 0) {
            if (m_held.size() > kMaxHandshakeAnswer)
                abort();
            return size;
        }
        m_holding = false;
        QByteArray head;
        const QList<QByteArray> lines = m_held.left(end).split('\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            if (i == 0 || !Dropped(line.left(line.indexOf(':')).trimmed().toLower()))
                head += line + "\r\n";
        }
        head += SecurityHeaderLines() + "\r\n";
        const QByteArray out = head + m_held.mid(end + 4);
        m_held.clear();
        if (QTcpSocket::writeData(out.constData(), out.size()) != out.size())
            return -1;
        return size;
    }

private:
    // The handshake answer's lines left out: CORS (meaningless for a
    // WebSocket, and "*" would invite any site), the library's name, and
    // any security header of its own (ours replace it).
    static bool Dropped(const QByteArray& lowerName) {
        if (lowerName.startsWith("access-control-") || lowerName == "server")
            return true;
        for (const auto& [name, value] : kSecurityHeaders)
            if (lowerName == QByteArray(name).toLower())
                return true;
        return false;
    }

    bool m_holding = false;
    QByteArray m_held;
};

std::string Utf8ToCp932(const QString& text) {
    return platform::Utf8ToCp932(text.toStdString()).value_or(std::string());
}

// Orders search hits by "size" or "name" (any other: as found), each key read
// once; ties keep the order found. Runs on a worker: the rows never change.
void SortHits(std::vector<CSearchActions::SearchHit>& hits, const std::string& sort, bool desc) {
    const std::size_t n = hits.size();
    std::vector<std::size_t> order;
    if (sort == "size") {
        std::vector<std::pair<std::int64_t, std::size_t>> keys;
        keys.reserve(n);
        for (std::size_t i = 0; i < n; ++i)
            keys.emplace_back(ParseInt64(listrow::Get(*hits[i], listrow::kSize)), i);
        std::sort(keys.begin(), keys.end());
        for (const auto& k : keys)
            order.push_back(k.second);
    } else if (sort == "name") {
        std::vector<std::pair<std::string_view, std::size_t>> keys;
        keys.reserve(n);
        for (std::size_t i = 0; i < n; ++i)
            keys.emplace_back(listrow::Get(*hits[i], listrow::kName), i);
        std::sort(keys.begin(), keys.end());
        for (const auto& k : keys)
            order.push_back(k.second);
    }
    if (!order.empty()) {
        std::vector<CSearchActions::SearchHit> sorted;
        sorted.reserve(n);
        for (std::size_t i : order)
            sorted.push_back(std::move(hits[i]));
        hits = std::move(sorted);
    }
    if (desc)
        std::reverse(hits.begin(), hits.end());
}

} // namespace

// ---------------------------------------------------------------------------

CWebListener::CWebListener(platform::TimerFactory& timers, QObject* parent) : QTcpServer(parent) {
    m_sweep = timers.MakeTimer([this] { Sweep(); });
    m_sweep->Start(1000, true);
}

CWebListener::~CWebListener() = default;

int CWebListener::OpenConnections() {
    m_connections.remove_if([](const Connection& c) {
        return !c.socket || c.socket->state() == QAbstractSocket::UnconnectedState;
    });
    return static_cast<int>(m_connections.size());
}

void CWebListener::incomingConnection(qintptr handle) {
    auto* socket = new CWebConnection(this);
    if (!socket->setSocketDescriptor(handle)) {
        delete socket;
        return;
    }
    if (OpenConnections() >= kMaxConnections) {
        socket->write(RawAnswer(503));
        socket->disconnectFromHost();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        return;
    }
    Connection& conn = m_connections.emplace_back();
    conn.socket = socket;
    conn.lastSeen = platform::timeGetTime();
    const QHostAddress peer = socket->peerAddress();
    conn.guard.onHead = [this, peer](const RequestGuard::Head& head) {
        return head.IsUpgrade() ? (judgeUpgrade ? judgeUpgrade(head, peer) : 403) : 0;
    };
    // Connected before the library's own reader, so the guard sees each
    // byte first.
    connect(socket, &QTcpSocket::readyRead, this, [this, &conn] { Read(conn); });
    addPendingConnection(socket);
}

void CWebListener::Read(Connection& conn) {
    QTcpSocket* socket = conn.socket;
    if (!socket)
        return;
    conn.lastSeen = platform::timeGetTime();
    if (conn.guard.Upgraded())
        return;
    const QByteArray bytes = socket->peek(socket->bytesAvailable());
    if (const int status = conn.guard.Feed(
            std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())))) {
        socket->readAll(); // the library reads nothing of it
        socket->write(RawAnswer(status));
        socket->disconnectFromHost();
        return;
    }
    // A handshake let through: its answer, written next by the WebSocket
    // library, is held and completed on its way out.
    if (conn.guard.Upgraded())
        static_cast<CWebConnection*>(socket)->HoldHandshakeAnswer();
}

void CWebListener::Sweep() {
    const std::uint32_t now = platform::timeGetTime();
    OpenConnections();
    for (Connection& conn : m_connections) {
        if (conn.socket && !conn.guard.Upgraded() && now - conn.lastSeen >= kIdleMs)
            conn.socket->abort();
    }
}

// ---------------------------------------------------------------------------

CWebServer::CWebServer(CNodeActions& actions, std::string token, platform::TimerFactory& timers,
                       std::string tokenFolder)
    : m_actions(actions), m_token(std::move(token)), m_tokenFolder(std::move(tokenFolder)),
      m_timers(timers), m_listener(timers) {
    m_listener.judgeUpgrade = [this](const RequestGuard::Head& head, const QHostAddress& peer) {
        return JudgeUpgrade(head, peer);
    };
    connect(this, &QAbstractHttpServer::newWebSocketConnection, this, [this] { OnWebSocket(); });
    m_push = m_timers.MakeTimer([this] { Push(); });
    m_push->Start(1000, true);
}

CWebServer::~CWebServer() {
    if (m_sorter.joinable())
        m_sorter.join();
    for (auto& socket : m_sockets)
        socket->abort();
}

void CWebServer::SortDone(std::string key, std::vector<CSearchActions::SearchHit> hits) {
    m_lastHits = std::move(hits);
    m_lastQuery = std::move(key);
    m_sorting.clear();
    // Every waiting search is asked again: the same one now reads the kept
    // result, another starts its own sort (and waits again).
    std::list<WaitingSearch> waiting = std::move(m_waitingSearches);
    m_waitingSearches.clear();
    for (WaitingSearch& w : waiting) {
        if (!w.socket || w.socket->state() != QAbstractSocket::ConnectedState)
            continue;
        Answer answer = Search(w.query, true);
        if (answer.deferred) {
            m_waitingSearches.push_back(std::move(w));
            continue;
        }
        if (w.head)
            answer.body.clear();
        Send(*w.responder, answer);
    }
}

bool CWebServer::Listen(const QHostAddress& address, std::uint16_t port, std::string& error) {
    if (!m_listener.listen(address, port)) {
        error = m_listener.errorString().toStdString();
        return false;
    }
    m_served = address.toString().toStdString();
    bind(&m_listener);
    return true;
}

std::uint16_t CWebServer::Port() const {
    return m_listener.serverPort();
}

std::string CWebServer::Authenticated(const std::string& bearer, const std::string& cookie) const {
    if (!bearer.empty())
        return web::SameToken(bearer, m_token) ? "bearer" : "wrong";
    if (!cookie.empty())
        return m_sessions.Valid(cookie) ? "cookie" : "wrong";
    return "none";
}

int CWebServer::JudgeUpgrade(const RequestGuard::Head& head, const QHostAddress& peer) {
    const std::string address = peer.toString().toStdString();
    if (head.target != "/ws" || !web::HostAllowed(head.Value("host"), m_served, Port()))
        return 403;
    if (m_failures.Refused(address, platform::timeGetTime()))
        return 429;
    const std::string how = Authenticated(web::BearerToken(head.Value("authorization")),
                                          web::CookieToken(head.Value("cookie")));
    if (how == "wrong")
        m_failures.Failed(address, platform::timeGetTime());
    if (how != "cookie" && how != "bearer")
        return 401;
    // A browser sends its page's Origin with every handshake, so any Origin
    // but the page's own is another site's page, whatever it shows; a script
    // sends none and needs the bearer. The cookie, which the browser adds by
    // itself, counts only with the page's own Origin.
    const std::string origin = head.Value("origin");
    if (!web::SameOrigin(origin, head.Value("host")) && (how == "cookie" || !origin.empty()))
        return 403;
    return 0;
}

void CWebServer::EndLiveSockets() {
    // A live socket lasts as long as what opened it: the handshake's session
    // or bearer token, read again from the request it came with.
    auto header = [](const QNetworkRequest& request, const QByteArray& lowerName) {
        for (const QByteArray& name : request.rawHeaderList()) {
            if (name.toLower() == lowerName)
                return request.rawHeader(name).toStdString();
        }
        return std::string();
    };
    std::vector<QPointer<QWebSocket>> ended;
    for (const auto& socket : m_sockets) {
        const QNetworkRequest& request = socket->request();
        const std::string how = Authenticated(web::BearerToken(header(request, "authorization")),
                                              web::CookieToken(header(request, "cookie")));
        if (how != "cookie" && how != "bearer")
            ended.emplace_back(socket.get());
    }
    for (const QPointer<QWebSocket>& socket : ended) {
        if (socket)
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, "session ended");
    }
}

void CWebServer::OnWebSocket() {
    while (hasPendingWebSocketConnections()) {
        std::unique_ptr<QWebSocket> socket = nextPendingWebSocketConnection();
        QWebSocket* raw = socket.get();
        connect(raw, &QWebSocket::disconnected, this, [this, raw] {
            auto it = std::find_if(m_sockets.begin(), m_sockets.end(),
                                   [raw](const auto& s) { return s.get() == raw; });
            if (it != m_sockets.end()) {
                it->release()->deleteLater();
                m_sockets.erase(it);
            }
        });
        m_sockets.push_back(std::move(socket));
    }
    Push();
}

QJsonArray CWebServer::NearbyChanges() {
    const NearbyActions& nearby = m_actions.Nearby();
    std::vector<NearbyRow> now = nearby.Rows();
    const NearbyState state = nearby.State();
    auto same = [](const NearbyRow& a, const NearbyRow& b) {
        return a.nickname == b.nickname && a.host == b.host && a.port == b.port &&
               a.version == b.version && a.registered == b.registered;
    };
    auto named = [](const std::vector<NearbyRow>& rows, const std::string& name) {
        return std::find_if(rows.begin(), rows.end(),
                            [&name](const NearbyRow& row) { return row.name == name; });
    };
    QJsonArray events = Capture([&](CHeadlessPrinter& printer) {
        if (state != m_nearbyState)
            printer.NearbyStatus(state, nearby.UnavailableReason());
        for (const NearbyRow& before : m_nearbyRows) {
            if (named(now, before.name) == now.end())
                printer.Out().Emit("nearby-lost", CHeadlessPrinter::NearbyFields(before));
        }
        for (const NearbyRow& row : now) {
            const auto before = named(m_nearbyRows, row.name);
            if (before == m_nearbyRows.end() || !same(*before, row))
                printer.Out().Emit("nearby-found", CHeadlessPrinter::NearbyFields(row));
        }
    });
    m_nearbyState = state;
    m_nearbyRows = std::move(now);
    return events;
}

void CWebServer::Push() {
    // Looked at whether a page listens or not: a page that opens later reads
    // the nodes nearby as they are then, and hears what changes after.
    const QJsonArray nearby = NearbyChanges();
    if (m_sockets.empty())
        return;
    QJsonArray events = Command("status");
    for (const char* line : {"downloads", "uploads"}) {
        for (const auto& v : Command(line))
            events.append(v);
    }
    for (const auto& v : nearby)
        events.append(v);
    const QString text = QString::fromUtf8(
        QJsonDocument(QJsonObject{{"events", events}}).toJson(QJsonDocument::Compact));
    for (auto& socket : m_sockets)
        socket->sendTextMessage(text);
}

QJsonArray CWebServer::Capture(const std::function<void(CHeadlessPrinter&)>& print) {
    m_events = QJsonArray();
    print(m_print);
    QJsonArray events;
    std::swap(events, m_events);
    return events;
}

QJsonArray CWebServer::Command(const std::string& line) {
    return Capture([this, &line](CHeadlessPrinter&) { m_commands.Execute(line); });
}

CWebServer::Answer CWebServer::Json(const QJsonArray& events, int status) const {
    Answer a;
    a.status = status;
    a.body = QJsonDocument(QJsonObject{{"events", events}}).toJson(QJsonDocument::Compact);
    return a;
}

CWebServer::Answer CWebServer::Resource(const QString& name, const QByteArray& type,
                                        const std::string& lang) const {
    QFile file(":/web/" + name);
    Answer a;
    if (!file.open(QIODevice::ReadOnly)) {
        a.status = 404;
        return a;
    }
    a.type = type;
    a.body = file.readAll();
    if (type.startsWith("text/html"))
        a.body.replace("lang=\"ja\"", QByteArray("lang=\"") + lang.c_str() + "\"");
    return a;
}

CWebServer::Answer CWebServer::LoginPage(const std::string& lang, int status, bool failed) const {
    Answer a =
        Resource(lang == "en" ? "login-en.html" : "login.html", "text/html; charset=utf-8", lang);
    if (!failed) {
        const qsizetype from = a.body.indexOf("<p class=\"failed\"");
        const qsizetype to = a.body.indexOf("</p>", from);
        if (from >= 0 && to > from)
            a.body.remove(from, to + 4 - from);
    }
    a.status = status;
    return a;
}

CWebServer::Answer CWebServer::Login(const QHttpServerRequest& request, const std::string& address,
                                     bool& slow) {
    const std::string lang = web::PageLanguage(request.value("accept-language").toStdString());
    if (request.method() != QHttpServerRequest::Method::Post)
        return LoginPage(lang, 200, false);
    // A login form posted from another site is no login. The page's own
    // form comes with Origin "null" (its referrer policy is no-referrer), so
    // the browser's Sec-Fetch-Site says where it came from; without either
    // (a script) the token alone decides.
    const std::string origin = request.value("origin").toStdString();
    const QByteArray site = request.value("sec-fetch-site");
    const bool ownOrigin = web::SameOrigin(origin, request.value("host").toStdString());
    if ((!ownOrigin && !origin.empty() && origin != "null") ||
        (!site.isEmpty() && site != "same-origin" && site != "none"))
        return LoginPage(lang, 403, false);
    const QUrlQuery form(QString::fromUtf8(request.body()));
    const std::string given =
        form.queryItemValue("token", QUrl::FullyDecoded).trimmed().toStdString();
    if (!web::SameToken(given, m_token)) {
        m_failures.Failed(address, platform::timeGetTime());
        slow = true;
        return LoginPage(lang, 401, true);
    }
    // The cookie holds a session's random id, never the token: a session can
    // end (logout, a new token) while the token stays, and a cookie that
    // leaks names no more than one session.
    std::string error;
    const std::optional<std::string> session = m_sessions.Open(error);
    if (!session)
        return Json({QJsonObject{{"event", "error"}, {"text", QString::fromStdString(error)}}},
                    500);
    // A session the browser held before is over: a login always starts anew.
    m_sessions.End(web::CookieToken(request.value("cookie").toStdString()));
    Answer a;
    a.status = 303;
    a.type = "text/plain";
    a.headers.emplace_back("Location", "/");
    a.headers.emplace_back("Set-Cookie", QByteArray(web::kCookieName.data()) + "=" +
                                             session->c_str() +
                                             "; HttpOnly; SameSite=Strict; Path=/");
    return a;
}

CWebServer::Answer CWebServer::Logout(const std::string& session) {
    if (!session.empty() && m_sessions.End(session))
        EndLiveSockets();
    Answer a = Json({QJsonObject{{"event", "logged-out"}}});
    a.headers.emplace_back("Set-Cookie", QByteArray(web::kCookieName.data()) + kClearedCookie);
    return a;
}

CWebServer::Answer CWebServer::RenewToken(bool cookie) {
    if (m_tokenFolder.empty())
        return Json({QJsonObject{{"event", "error"}, {"text", "this node keeps no token file"}}},
                    503);
    std::string error;
    const std::optional<std::string> token = web::ReplaceToken(m_tokenFolder, error);
    if (!token)
        return Json({QJsonObject{{"event", "error"}, {"text", QString::fromStdString(error)}}},
                    500);
    // The old token and everything it opened end here; the answer names the
    // file, never the new token (as the node's output does).
    m_token = *token;
    m_sessions.EndAll();
    EndLiveSockets();
    Answer a =
        Json({QJsonObject{{"event", "web-token"},
                          {"token-file", QString::fromStdString(m_tokenFolder + "web-token")}}});
    if (cookie)
        a.headers.emplace_back("Set-Cookie", QByteArray(web::kCookieName.data()) + kClearedCookie);
    return a;
}

CWebServer::Answer CWebServer::Route(const QHttpServerRequest& request, const std::string& address,
                                     bool& slow) {
    const std::string path = request.url().path().toStdString();
    const bool post = request.method() == QHttpServerRequest::Method::Post;
    if (!web::HostAllowed(request.value("host").toStdString(), m_served, Port()))
        return Json({QJsonObject{{"event", "error"}, {"text", "host not served here"}}}, 403);
    if (m_failures.Refused(address, platform::timeGetTime()))
        return Json({QJsonObject{{"event", "error"}, {"text", "too many wrong tokens"}}}, 429);
    const std::string lang = web::PageLanguage(request.value("accept-language").toStdString());
    if (path == "/login")
        return Login(request, address, slow);
    if (path == "/login.css" && !post)
        return Resource("login.css", "text/css", lang);
    // The login page's icon (the page names it, so the browser asks for no
    // other): the same picture as /icon.svg, which stays behind the token.
    if (path == "/login.svg" && !post)
        return Resource("icon.svg", "image/svg+xml", lang);
    const std::string bearer = web::BearerToken(request.value("authorization").toStdString());
    const std::string cookie = web::CookieToken(request.value("cookie").toStdString());
    const std::string how = Authenticated(bearer, cookie);
    const bool page = path == "/" || path == "/index.html";
    if (how == "wrong") {
        m_failures.Failed(address, platform::timeGetTime());
        slow = true;
    }
    if (how != "cookie" && how != "bearer") {
        Answer refused =
            page && !post ? LoginPage(lang, 401, how == "wrong")
                          : Json({QJsonObject{{"event", "error"}, {"text", "token needed"}}}, 401);
        // A session that is over is forgotten by the browser, which then
        // stops showing it.
        if (how == "wrong" && bearer.empty())
            refused.headers.emplace_back("Set-Cookie",
                                         QByteArray(web::kCookieName.data()) + kClearedCookie);
        return refused;
    }
    if (post && how == "cookie" &&
        !web::SameOrigin(request.value("origin").toStdString(),
                         request.value("host").toStdString()))
        return Json({QJsonObject{{"event", "error"}, {"text", "cross-site request"}}}, 403);
    if (post && path == "/logout")
        return Logout(how == "cookie" ? cookie : std::string());
    if (post && path == "/api/token")
        return RenewToken(how == "cookie");
    if (page && !post)
        return Resource("index.html", "text/html; charset=utf-8", lang);
    if (path == "/app.js" && !post)
        return Resource("app.js", "text/javascript; charset=utf-8", lang);
    if (path == "/app.css" && !post)
        return Resource("app.css", "text/css", lang);
    if (path == "/icon.svg" && !post)
        return Resource("icon.svg", "image/svg+xml", lang);
    if (path.rfind("/api/", 0) == 0)
        return Api(request, path.substr(5));
    Answer a = Json({QJsonObject{{"event", "error"}, {"text", "no such page"}}}, 404);
    return a;
}

CWebServer::Answer CWebServer::Api(const QHttpServerRequest& request, const std::string& name) {
    const bool post = request.method() == QHttpServerRequest::Method::Post;
    static const char* const kTables[] = {
        "status", "nodes",  "connected", "fetched", "downloads", "uploads", "shares",  "settings",
        "tabs",   "pushed", "hints",     "link",    "files",     "nearby",  "folders", "wishes"};
    if (!post) {
        if (name == "search")
            return Search(request.query());
        for (const char* table : kTables) {
            if (name == table)
                return Json(Command(table));
        }
        return Json({QJsonObject{{"event", "error"}, {"text", "no such table"}}}, 404);
    }
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(request.body(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        return Json({QJsonObject{{"event", "error"}, {"text", "the body is no JSON object"}}}, 400);
    const QJsonObject body = doc.object();
    if (name == "download")
        return Download(body);
    if (name == "download-folder")
        return DownloadFolder(body);
    if (name != "command")
        return Json({QJsonObject{{"event", "error"}, {"text", "no such call"}}}, 404);
    const QString line = body.value("line").toString();
    const QString verb = line.trimmed().section(' ', 0, 0);
    if (line.isEmpty() || line.contains('\n') || line.contains('\r') || verb == "quit" ||
        verb == "help")
        return Json({QJsonObject{{"event", "error"}, {"text", "no such command here"}}}, 400);
    return Json(Command(line.toStdString()));
}

CWebServer::Answer CWebServer::Search(const QUrlQuery& query, bool kept) {
    const std::string keyword =
        CSearchActions::PrepareKeyword(Utf8ToCp932(query.queryItemValue("q", QUrl::FullyDecoded)));
    const QString sort = query.queryItemValue("sort");
    const bool desc = query.queryItemValue("desc") == "1";
    const qlonglong offset = std::max(0LL, query.queryItemValue("offset").toLongLong());
    qlonglong count = query.queryItemValue("count").toLongLong();
    count = count <= 0 ? 100 : std::min(count, 1000LL);
    const std::string key = keyword + "\n" + sort.toStdString() + (desc ? "\n1" : "\n0");
    if (!m_sorting.empty() || key != m_lastQuery || (offset == 0 && !kept)) {
        Answer wait;
        wait.deferred = true;
        if (!m_sorting.empty())
            return wait; // asked again once the running sort is done
        // The search itself reads the engine's lists, here; the order is
        // found on a worker.
        std::vector<CSearchActions::SearchHit> hits = m_actions.Search().ShowMatches(keyword);
        m_sorting = key;
        if (m_sorter.joinable())
            m_sorter.join();
        m_sorter = std::thread([this, key, hits = std::move(hits), sort, desc]() mutable {
            SortHits(hits, sort.toStdString(), desc);
            m_mailbox.Post([this, key, sorted = std::move(hits)]() mutable {
                SortDone(key, std::move(sorted));
            });
        });
        return wait;
    }
    return Json(Capture([&](CHeadlessPrinter& printer) {
        printer.Results(m_lastHits, static_cast<std::size_t>(offset),
                        static_cast<std::size_t>(count));
    }));
}

CWebServer::Answer CWebServer::Download(const QJsonObject& body) {
    const qlonglong index = body.value("index").toInteger(-1);
    if (index < 0 || index >= static_cast<qlonglong>(m_lastHits.size()))
        return Json({QJsonObject{{"event", "error"}, {"text", "no such result"}}}, 400);
    const SearchRow row = SearchRow::Parse(*m_lastHits[static_cast<std::size_t>(index)]);
    const bool up = body.value("mode").toString() == "up";
    const QString choiceText = body.value("choice").toString();
    const auto choice = choiceText == "resume" ? CSearchActions::CacheChoice::Resume
                        : choiceText == "new"  ? CSearchActions::CacheChoice::New
                                               : CSearchActions::CacheChoice::Ask;
    const ActionOutcome outcome = m_actions.Search().Download(
        row, up ? CSearchActions::Way::UpRequest : CSearchActions::Way::Direct, choice);
    return Json(Capture([&](CHeadlessPrinter& printer) {
        if (printer.Outcome(outcome))
            printer.Out().Emit("download-registered",
                               {CConsoleOutput::Text("file", row.name),
                                CConsoleOutput::Utf8("mode", up ? "up-request" : "down")});
    }));
}

CWebServer::Answer CWebServer::DownloadFolder(const QJsonObject& body) {
    const qlonglong index = body.value("index").toInteger(-1);
    if (index < 0 || index >= static_cast<qlonglong>(m_lastHits.size()))
        return Json({QJsonObject{{"event", "error"}, {"text", "no such result"}}}, 400);
    const CStringArrayData& first = *m_lastHits[static_cast<std::size_t>(index)];
    const std::string folder = CSearchActions::FolderOf(first);
    // A port-0 node cannot be connected to: it is asked to push the files.
    const bool up = body.value("mode").toString() == "up" || SearchRow::Parse(first).port == 0;
    const ActionOutcome outcome = m_actions.Search().DownloadFolder(
        m_lastHits, folder, up ? CSearchActions::Way::UpRequest : CSearchActions::Way::Direct);
    return Json(Capture([&](CHeadlessPrinter& printer) {
        if (printer.Outcome(outcome))
            printer.Out().Emit("folder-registered",
                               {CConsoleOutput::Text("folder", folder),
                                CConsoleOutput::Number("files", ParseInt64(outcome.subject)),
                                CConsoleOutput::Utf8("mode", up ? "up-request" : "down")});
    }));
}

void CWebServer::Send(QHttpServerResponder& responder, const Answer& answer) const {
    QTcpSocket* socket = responder.socket();
    const bool close = socket && socket->property(kCloseAfterAnswer).toBool();
    responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(answer.status));
    responder.writeHeader("Content-Type", answer.type);
    responder.writeHeader("Content-Length", QByteArray::number(answer.body.size()));
    for (const auto& [name, value] : kSecurityHeaders)
        responder.writeHeader(name, value);
    if (close)
        responder.writeHeader("Connection", "close");
    for (const auto& [key, value] : answer.headers)
        responder.writeHeader(key, value);
    responder.writeBody(answer.body);
    // The connection ends once the answer is out (the socket sends what it
    // holds before it closes).
    if (close)
        socket->disconnectFromHost();
}

bool CWebServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    const std::string address = request.remoteAddress().toString().toStdString();
    // A WebSocket handshake reaches here only after the listener's guard let
    // it through (JudgeUpgrade); taking it without an answer hands it to the
    // library's WebSocket server, which answers the handshake (its answer
    // completed on the way out by the connection's socket, CWebConnection).
    if (request.value("upgrade").compare("websocket", Qt::CaseInsensitive) == 0)
        return request.url().path() == "/ws";
    // "Connection: close" ends the connection after this answer, however
    // late it comes (Send reads the mark).
    if (AsksToClose(request.value("connection")))
        socket->setProperty(kCloseAfterAnswer, true);
    bool slow = false;
    Answer answer = Route(request, address, slow);
    if (request.method() == QHttpServerRequest::Method::Head)
        answer.body.clear();
    QHttpServerResponder responder = makeResponder(request, socket);
    if (answer.deferred) {
        WaitingSearch& w = m_waitingSearches.emplace_back();
        w.responder = std::make_unique<QHttpServerResponder>(std::move(responder));
        w.socket = socket;
        w.query = request.query();
        w.head = request.method() == QHttpServerRequest::Method::Head;
        return true;
    }
    if (!slow) {
        Send(responder, answer);
        return true;
    }
    // A wrong token is answered a second later, without waiting here.
    Pending& pending = m_pending.emplace_back();
    pending.responder = std::make_unique<QHttpServerResponder>(std::move(responder));
    pending.socket = socket;
    pending.answer = std::move(answer);
    Pending* item = &pending;
    pending.timer = m_timers.MakeTimer([this, item] {
        if (item->socket && item->socket->state() == QAbstractSocket::ConnectedState)
            Send(*item->responder, item->answer);
        // The timer is released after its call returns.
        QMetaObject::invokeMethod(
            this,
            [this, item] { m_pending.remove_if([item](const Pending& p) { return &p == item; }); },
            Qt::QueuedConnection);
    });
    pending.timer->Start(kSlowAnswerMs, false);
    return true;
}

void CWebServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
    QHttpServerResponder responder = makeResponder(request, socket);
    Send(responder, Json({}, 404));
}
