#pragma once
// The web page of a node: an HTTP server (Qt HTTP Server, on the engine's
// event loop) that serves the page from the program's resources and a JSON
// interface in the vocabulary of the headless node's --json events, plus a
// WebSocket that pushes the status and the transfers once a second, and with
// them what changed among the nodes nearby since the second before
// (nearby-found for a node new or changed, nearby-lost, nearby-unavailable,
// nearby-available).
//
// Every request is checked before it reaches the node:
//   - bytes: CWebListener runs each connection's bytes through a
//     RequestGuard before the library reads them (400, 413, 431), allows 64
//     connections (503 beyond) and closes those silent for 30 s;
//   - Host must name the address served (or localhost), against DNS
//     rebinding; every answer carries the page's security headers;
//   - every route but the login page (and its style and icon) needs the
//     bearer token or a session's cookie (the login opens a session: a
//     random id, never the token); wrong tokens and sessions are answered
//     after a second and, after 5 in a minute from one address, refused for
//     a minute (429);
//   - a change (POST) needs the bearer header, or the cookie and an Origin
//     of the page itself; the WebSocket takes no foreign Origin at all;
//   - POST /logout ends the request's session, POST /api/token makes a new
//     token (written to the token file) and ends every session; the live
//     sockets of a session or token that ended are closed.
// "Connection: close" in a request ends the connection after its answer.
// Nothing here waits: slow answers and time-outs run on timers, and a
// search's sort runs on a worker thread while its answer waits.
#include "app/CNodeActions.h"
#include "console/CConsoleOutput.h"
#include "console/CHeadlessCommands.h"
#include "console/CHeadlessPrinter.h"
#include "platform/EngineMailbox.h"
#include "platform/Timer.h"
#include "web/RequestGuard.h"
#include "web/WebAccess.h"

#include <QHostAddress>
#include <QHttpServerRequest>
#include <QJsonArray>
#include <QPointer>
#include <QTcpServer>
#include <QUrlQuery>
#include <QtHttpServer/QAbstractHttpServer>
#include <cstdio>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class QHttpServerResponder;
class QTcpSocket;
class QWebSocket;

// The listening socket and the connection limits in front of the library.
// Its sockets also complete the answer to a WebSocket handshake that the
// WebSocket library writes (the page's security headers, no CORS lines).
class CWebListener : public QTcpServer {
    Q_OBJECT
public:
    static constexpr int kMaxConnections = 64;
    static constexpr std::uint32_t kIdleMs = 30000;

    CWebListener(platform::TimerFactory& timers, QObject* parent = nullptr);
    ~CWebListener() override;
    // Judges the head of each WebSocket handshake (0: let it through).
    std::function<int(const RequestGuard::Head&, const QHostAddress&)> judgeUpgrade;
    int OpenConnections();

protected:
    void incomingConnection(qintptr handle) override;

private:
    struct Connection {
        QPointer<QTcpSocket> socket;
        RequestGuard guard;
        std::uint32_t lastSeen = 0;
    };
    void Sweep();
    void Read(Connection& conn);

    std::list<Connection> m_connections;
    std::unique_ptr<platform::Timer> m_sweep;
};

class CWebServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    static constexpr std::uint32_t kSlowAnswerMs = 1000;

    // `tokenFolder` holds the token's file ("web-token") that POST /api/token
    // writes anew; without one the token cannot be replaced.
    CWebServer(CNodeActions& actions, std::string token, platform::TimerFactory& timers,
               std::string tokenFolder = {});
    ~CWebServer() override;

    // Listens on `address`:`port` (0: a port the system picks); false with
    // `error` when it cannot.
    bool Listen(const QHostAddress& address, std::uint16_t port, std::string& error);
    std::uint16_t Port() const;
    int OpenConnections() { return m_listener.OpenConnections(); }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    struct Answer {
        int status = 200;
        QByteArray type = "application/json";
        QByteArray body;
        std::vector<std::pair<QByteArray, QByteArray>> headers;
        bool deferred = false; // answered when the search's sort is done
    };
    struct Pending {
        std::unique_ptr<QHttpServerResponder> responder;
        QPointer<QTcpSocket> socket;
        std::unique_ptr<platform::Timer> timer;
        Answer answer;
    };

    Answer Route(const QHttpServerRequest& request, const std::string& address, bool& slow);
    Answer Api(const QHttpServerRequest& request, const std::string& path);
    Answer Login(const QHttpServerRequest& request, const std::string& address, bool& slow);
    Answer LoginPage(const std::string& lang, int status, bool failed) const;
    // Ends the session `session` (none: a bearer call) and clears the cookie.
    Answer Logout(const std::string& session);
    // A new token in the token file; every session and the old token end.
    Answer RenewToken(bool cookie);
    // Closes the live sockets whose session or token has ended.
    void EndLiveSockets();
    Answer Resource(const QString& name, const QByteArray& type, const std::string& lang) const;
    Answer Json(const QJsonArray& events, int status = 200) const;
    // A page of a search; the first page searches anew unless `kept` (a
    // search that waited for its sort).
    Answer Search(const QUrlQuery& query, bool kept = false);
    void SortDone(std::string key, std::vector<CSearchActions::SearchHit> hits);
    Answer Download(const QJsonObject& body);
    // Every file of the last results under the folder of result "index".
    Answer DownloadFolder(const QJsonObject& body);
    // Runs one line command and returns its --json events.
    QJsonArray Command(const std::string& line);
    // The events `print` writes through the page's printer.
    QJsonArray Capture(const std::function<void(CHeadlessPrinter&)>& print);
    void Send(QHttpServerResponder& responder, const Answer& answer) const;
    void Push();
    // The nodes nearby that came, changed or went, and the responder's
    // coming or going, since the last look.
    QJsonArray NearbyChanges();
    void OnWebSocket();
    int JudgeUpgrade(const RequestGuard::Head& head, const QHostAddress& peer);
    std::string Authenticated(const std::string& bearer, const std::string& cookie) const;

    CNodeActions& m_actions;
    // The page's console: the line commands and the printers of --json,
    // writing into m_events.
    QJsonArray m_events;
    CConsoleOutput m_out{m_events};
    CHeadlessPrinter m_print{m_out};
    CHeadlessCommands m_commands{m_actions, m_print};
    std::string m_token;
    std::string m_tokenFolder;
    web::Sessions m_sessions;
    platform::TimerFactory& m_timers;
    CWebListener m_listener;
    std::string m_served;
    web::FailureLimiter m_failures;
    std::list<Pending> m_pending;
    std::vector<std::unique_ptr<QWebSocket>> m_sockets;
    std::unique_ptr<platform::Timer> m_push;
    // The nodes nearby as the last push saw them.
    std::vector<NearbyRow> m_nearbyRows;
    NearbyState m_nearbyState = NearbyState::Off;
    // The last search, sorted, kept for its pages and its downloads.
    std::string m_lastQuery;
    std::vector<CSearchActions::SearchHit> m_lastHits;
    // A search's sort runs on a worker (the rows it orders never change);
    // the search answers wait for it without holding the engine thread.
    std::thread m_sorter;
    std::string m_sorting; // the key being sorted, empty when none
    struct WaitingSearch {
        std::unique_ptr<QHttpServerResponder> responder;
        QPointer<QTcpSocket> socket;
        QUrlQuery query;
        bool head = false;
    };
    std::list<WaitingSearch> m_waitingSearches;
    platform::EngineMailbox m_mailbox;
};
