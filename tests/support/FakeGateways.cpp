/*
 * Serves fake UPnP and NAT-PMP gateways on loopback, each through a ServingThread that polls one
 * socket and calls a handler whenever it is readable. Each gateway keeps a State behind a shared
 * pointer, which is copied into the handler, so the serving thread and the test share one
 * mutex-guarded set of behaviour, mappings and counters. The UPnP handler accepts one TCP
 * connection at a time and reads one HTTP request. It answers with the root description or a SOAP
 * reply from State::Answer, then closes the connection. The NAT-PMP handler reads one UDP
 * datagram, builds a binary reply in State::Answer and sends it back to its sender once or twice.
 * Tests change behaviour with Set and read the outcome through the locked accessors.
 */
#include "support/FakeGateways.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QtEndian>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fake_gateways {

// A thread that serves one socket with a poll loop until it is stopped: plain
// POSIX calls and a standard thread, so a race checker sees every hand-over.
// `serve` is called whenever the socket is readable.
class ServingThread {
public:
    // Takes ownership of fd, which the destructor closes; the stop eventfd is made before the
    // thread starts, since Run polls it from its first pass.
    ServingThread(int fd, std::function<void(int fd)> serve) : m_fd(fd), m_serve(std::move(serve)) {
        m_stop = ::eventfd(0, EFD_CLOEXEC);
        m_thread = std::thread([this] { Run(); });
    }
    // Writing to the eventfd wakes the poll and makes Run return; the descriptors are closed only
    // after the join, so the thread never polls or serves a closed one.
    ~ServingThread() {
        const std::uint64_t one = 1;
        (void)!::write(m_stop, &one, sizeof one);
        m_thread.join();
        ::close(m_stop);
        ::close(m_fd);
    }
    ServingThread(const ServingThread&) = delete;
    ServingThread& operator=(const ServingThread&) = delete;

private:
    // A failed poll, such as one cut short by a signal, is simply retried. Stop is checked before
    // the socket, so once stop is asked a pending request is left unserved.
    void Run() {
        for (;;) {
            pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_stop, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0)
                continue;
            if (fds[1].revents != 0)
                return;
            if (fds[0].revents != 0)
                m_serve(m_fd);
        }
    }

    int m_fd;
    int m_stop = -1;
    std::function<void(int)> m_serve;
    std::thread m_thread;
};

// A socket on 127.0.0.1 (`port` 0: one the system chooses); -1 on failure.
int BoundSocket(int type, int port, int* boundPort) {
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    socklen_t length = sizeof address;
    auto* raw = reinterpret_cast<sockaddr*>(&address);
    // bind, listen (stream sockets only, with a queue of 16) and getsockname run in order and stop
    // at the first failure; getsockname writes the bound port back into address, so with port 0
    // boundPort gets the port the system chose. On failure boundPort is left untouched.
    if (::bind(fd, raw, length) != 0 || (type == SOCK_STREAM && ::listen(fd, 16) != 0) ||
        ::getsockname(fd, raw, &length) != 0) {
        ::close(fd);
        return -1;
    }
    *boundPort = ntohs(address.sin_port);
    return fd;
}

} // namespace fake_gateways

namespace {

using fake_gateways::BoundSocket;
using fake_gateways::ServingThread;

// Returns the text of the first <name>text</name> in body; a missing element, or one holding child
// elements, gives an empty string, which toInt and toUInt read as 0.
QString Arg(const QByteArray& body, const char* name) {
    const QRegularExpression re(QStringLiteral("<%1>([^<]*)</%1>").arg(QLatin1String(name)));
    return re.match(QString::fromUtf8(body)).captured(1);
}

QByteArray Soap(const QByteArray& inner) {
    return "<?xml version=\"1.0\"?>\r\n<s:Envelope "
           "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>" +
           inner + "</s:Body></s:Envelope>\r\n";
}

// Every status other than 200 is labelled Internal Server Error; Connection: close matches the
// handler closing each connection after one answer.
QByteArray Http(int status, const QByteArray& body) {
    return "HTTP/1.1 " + QByteArray::number(status) +
           (status == 200 ? " OK" : " Internal Server Error") +
           "\r\nContent-Type: text/xml; charset=\"utf-8\"\r\nConnection: "
           "close\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

} // namespace

// ---- UPnP -----------------------------------------------------------------

struct FakeUpnpGateway::State {
    mutable std::mutex mutex;
    Behaviour behaviour;
    // Keyed by external port, the key that DeletePortMapping and GetSpecificPortMappingEntry look
    // up.
    std::map<int, FakeMapping> mappings;
    int adds = 0;
    int deletes = 0;
    // Set by the constructor before the serving thread starts; it names the service type in the
    // description and in replies, and decides whether AddAnyPortMapping is offered.
    int igdVersion = 2;

    QByteArray Service() const {
        return "urn:schemas-upnp-org:service:WANIPConnection:" + QByteArray::number(igdVersion);
    }
    QByteArray RootDescription() const {
        return "<?xml version=\"1.0\"?>\r\n<root xmlns=\"urn:schemas-upnp-org:device-1-0\">"
               "<specVersion><major>1</major><minor>0</minor></specVersion><device>"
               "<deviceType>urn:schemas-upnp-org:device:InternetGatewayDevice:" +
               QByteArray::number(igdVersion) +
               "</deviceType><friendlyName>test gateway</friendlyName><deviceList><device>"
               "<deviceType>urn:schemas-upnp-org:device:WANDevice:1</"
               "deviceType><serviceList><service>"
               "<serviceType>urn:schemas-upnp-org:service:WANCommonInterfaceConfig:1</serviceType>"
               "<serviceId>urn:upnp-org:serviceId:WANCommonIFC1</serviceId>"
               "<controlURL>/ctl/CmnIfCfg</controlURL><eventSubURL>/evt/CmnIfCfg</eventSubURL>"
               "<SCPDURL>/WANCfg.xml</SCPDURL></service></serviceList><deviceList><device>"
               "<deviceType>urn:schemas-upnp-org:device:WANConnectionDevice:1</deviceType>"
               "<serviceList><service><serviceType>" +
               Service() +
               "</serviceType><serviceId>urn:upnp-org:serviceId:WANIPConn1</serviceId>"
               "<controlURL>/ctl/IPConn</controlURL><eventSubURL>/evt/IPConn</eventSubURL>"
               "<SCPDURL>/WANIPCn.xml</SCPDURL></service></serviceList></device></deviceList>"
               "</device></deviceList></device></root>\r\n";
    }
    QByteArray Ok(const QByteArray& action, const QByteArray& args = {}) const {
        return Http(200, Soap("<u:" + action + "Response xmlns:u=\"" + Service() + "\">" + args +
                              "</u:" + action + "Response>"));
    }
    static QByteArray Error(int code) {
        return Http(500, Soap("<s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError"
                              "</faultstring><detail><UPnPError "
                              "xmlns=\"urn:schemas-upnp-org:control-1-0\"><errorCode>" +
                              QByteArray::number(code) +
                              "</errorCode><errorDescription>error</errorDescription></UPnPError>"
                              "</detail></s:Fault>"));
    }

    // The answer to one SOAP action.
    QByteArray Answer(const QByteArray& action, const QByteArray& body) {
        // The lock is held for the whole answer, so a Set from the test cannot change behaviour
        // partway through one request.
        std::lock_guard lock(mutex);
        const Behaviour& b = behaviour;
        if (action == "GetStatusInfo")
            return Ok(action, "<NewConnectionStatus>" +
                                  QByteArray(b.connected ? "Connected" : "Disconnected") +
                                  "</NewConnectionStatus><NewLastConnectionError>ERROR_NONE"
                                  "</NewLastConnectionError><NewUptime>100</NewUptime>");
        if (action == "GetExternalIPAddress")
            return Ok(action, "<NewExternalIPAddress>" +
                                  QByteArray::fromStdString(b.externalAddress) +
                                  "</NewExternalIPAddress>");
        // Parsed for every action after the first two; a request without NewExternalPort reads as
        // port 0.
        const int external = Arg(body, "NewExternalPort").toInt();
        if (action == "AddPortMapping" || action == "AddAnyPortMapping") {
            // Counted before any refusal, so AddCount includes requests that got an error.
            ++adds;
            // Checked first, so a version 1 gateway answers AddAnyPortMapping with 401 even when
            // refuseWith or permanentOnly is set.
            if (action == "AddAnyPortMapping" && igdVersion < 2)
                return Error(401);
            if (b.refuseWith != 0)
                return Error(b.refuseWith);
            const std::uint32_t lease = Arg(body, "NewLeaseDuration").toUInt();
            if (b.permanentOnly && lease != 0)
                return Error(725);
            // Example: with takenPorts {40000} and offeredPort 40001, AddPortMapping for 40000
            // gets 718, while AddAnyPortMapping for 40000 stores its mapping under 40001 and
            // reserves 40001.
            int port = external;
            if (b.takenPorts.count(external) != 0) {
                if (action == "AddPortMapping")
                    return Error(718);
                port = b.offeredPort;
            }
            // A request for a port that is already mapped replaces the existing entry.
            mappings[port] = {Arg(body, "NewInternalClient").toStdString(),
                              Arg(body, "NewInternalPort").toInt(), port, lease};
            if (action == "AddAnyPortMapping") {
                // offeredPortText changes only the reported port; the mapping stays stored under
                // port.
                const QByteArray offered = b.offeredPortText.empty()
                                               ? QByteArray::number(port)
                                               : QByteArray::fromStdString(b.offeredPortText);
                return Ok(action, "<NewReservedPort>" + offered + "</NewReservedPort>");
            }
            return Ok(action);
        }
        if (action == "DeletePortMapping") {
            // Counted whether or not a mapping existed; an unknown port gets 714 and leaves the
            // mappings unchanged.
            ++deletes;
            return mappings.erase(external) != 0 ? Ok(action) : Error(714);
        }
        if (action == "GetSpecificPortMappingEntry") {
            auto found = mappings.find(external);
            if (found == mappings.end())
                return Error(714);
            return Ok(action, "<NewInternalPort>" + QByteArray::number(found->second.internalPort) +
                                  "</NewInternalPort><NewInternalClient>" +
                                  QByteArray::fromStdString(found->second.client) +
                                  "</NewInternalClient><NewEnabled>1</NewEnabled>"
                                  "<NewPortMappingDescription>x</NewPortMappingDescription>"
                                  "<NewLeaseDuration>" +
                                  QByteArray::number(found->second.lease) + "</NewLeaseDuration>");
        }
        // Any other action, including the empty one from a request without a SOAPAction header,
        // gets 401.
        return Error(401);
    }
};

namespace {
// One HTTP request on `connection`: its head and body, or false when it did
// not come whole within a few seconds.
bool ReadRequest(int connection, QByteArray& head, QByteArray& body) {
    QByteArray buffer;
    for (;;) {
        // Reads until the blank line that ends the head has arrived, then until Content-Length
        // bytes follow it; a head without Content-Length means a body of 0, and bytes past the
        // body are dropped.
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd >= 0) {
            head = buffer.left(headerEnd);
            const QRegularExpression lengthRe(QStringLiteral("(?i)content-length:\\s*(\\d+)"));
            const qsizetype length = lengthRe.match(QString::fromLatin1(head)).captured(1).toInt();
            // Example: headerEnd 100 and Content-Length 50 need at least 154 bytes, the extra 4
            // being the blank line.
            if (buffer.size() >= headerEnd + 4 + length) {
                body = buffer.mid(headerEnd + 4, length);
                return true;
            }
        }
        pollfd fd{connection, POLLIN, 0};
        // Each read waits up to five seconds; a time-out, a poll error, end of stream or a failed
        // read all give false.
        if (::poll(&fd, 1, 5000) <= 0)
            return false;
        char chunk[4096];
        const ssize_t got = ::read(connection, chunk, sizeof chunk);
        if (got <= 0)
            return false;
        buffer.append(chunk, got);
    }
}
} // namespace

FakeUpnpGateway::FakeUpnpGateway(int igdVersion) : m_state(std::make_shared<State>()) {
    m_state->igdVersion = igdVersion;
    const int fd = BoundSocket(SOCK_STREAM, 0, &m_port);
    auto state = m_state;
    // Connections a silent gateway took and never answers, closed at its end.
    auto held = std::make_shared<std::vector<int>>();
    m_thread = std::make_unique<ServingThread>(fd, [state, held](int listener) {
        // One connection is accepted for each readable event and served to the end on this thread
        // before the next one is accepted.
        const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            return;
        {
            std::lock_guard lock(state->mutex);
            // A silent gateway keeps the connection open without reading from it, so the client's
            // request gets neither an answer nor a close.
            if (state->behaviour.silent) {
                held->push_back(connection);
                return;
            }
        }
        QByteArray head;
        QByteArray body;
        // A request that does not arrive whole gets no answer, and the connection is just closed.
        if (ReadRequest(connection, head, body)) {
            QByteArray answer;
            // Every GET is answered with the root description, whatever its path.
            if (head.startsWith("GET ")) {
                answer = Http(200, state->RootDescription());
            } else {
                // Takes the word after '#' in the SOAPAction header, quoted or not:
                // "urn:...:WANIPConnection:2#AddPortMapping" gives AddPortMapping.
                const QRegularExpression actionRe(
                    QStringLiteral("(?i)soapaction:\\s*\"?[^#\"]*#(\\w+)"));
                answer = state->Answer(
                    actionRe.match(QString::fromLatin1(head)).captured(1).toLatin1(), body);
            }
            (void)!::write(connection, answer.constData(), static_cast<std::size_t>(answer.size()));
        }
        ::close(connection);
    });
    // The list is shared with the handler and outlives the thread, so the destructor can close the
    // connections it holds.
    m_held = held;
}

FakeUpnpGateway::~FakeUpnpGateway() {
    // Joining the serving thread first ensures the handler no longer adds to held while those
    // connections are closed.
    m_thread.reset();
    for (int fd : *m_held)
        ::close(fd);
}

std::string FakeUpnpGateway::Url() const {
    return "http://127.0.0.1:" + std::to_string(m_port) + "/rootDesc.xml";
}

// change runs under the state's mutex, so the serving thread sees all of it or none of it; change
// must not call the gateway's other methods, because they lock the same non-recursive mutex.
void FakeUpnpGateway::Set(const std::function<void(Behaviour&)>& change) {
    std::lock_guard lock(m_state->mutex);
    change(m_state->behaviour);
}

void FakeUpnpGateway::Forget() {
    std::lock_guard lock(m_state->mutex);
    m_state->mappings.clear();
}

std::map<int, FakeMapping> FakeUpnpGateway::Mappings() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->mappings;
}

int FakeUpnpGateway::AddCount() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->adds;
}

int FakeUpnpGateway::DeleteCount() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->deletes;
}

// ---- NAT-PMP --------------------------------------------------------------

struct FakeNatPmpGateway::State {
    mutable std::mutex mutex;
    Behaviour behaviour;
    // Keyed by internal port, unlike the UPnP gateway, because both mapping and unmapping requests
    // name the internal port.
    std::map<int, FakeMapping> mappings;
    // maps counts every request with a lifetime, refused ones included; unmaps counts those with
    // lifetime 0.
    int maps = 0;
    int unmaps = 0;

    // The answer to one request, or nothing.
    QByteArray Answer(const QByteArray& request, const QHostAddress& from) {
        std::lock_guard lock(mutex);
        const Behaviour& b = behaviour;
        // A silent gateway, a datagram shorter than two bytes, or a version other than 0 gets no
        // answer at all.
        if (b.silent || request.size() < 2 || request[0] != 0)
            return {};
        const auto op = static_cast<unsigned char>(request[1]);
        // Address replies are 12 bytes and mapping replies 16, zeroed at the start, so the result
        // code stays 0 unless refuseWith is set; byte 1 is 128 plus the request's opcode, as
        // NAT-PMP replies carry.
        QByteArray answer(op == 0 ? 12 : 16, '\0');
        auto* a = reinterpret_cast<uchar*>(answer.data());
        a[1] = static_cast<uchar>(128 + op);
        qToBigEndian<quint32>(b.epoch, a + 4);
        // Opcode 0 asks for the outside address, which is written at bytes 8 to 11; it is answered
        // whatever the request's length.
        if (op == 0) {
            qToBigEndian<quint32>(
                QHostAddress(QString::fromStdString(b.externalAddress)).toIPv4Address(), a + 8);
            return answer;
        }
        // Opcodes 1 and 2 are treated alike and need 12 bytes: the internal port at 4, the asked
        // external port at 6 and the lifetime at 8, all big-endian.
        if ((op != 1 && op != 2) || request.size() < 12)
            return {};
        const auto* r = reinterpret_cast<const uchar*>(request.constData());
        const int internal = qFromBigEndian<quint16>(r + 4);
        int external = qFromBigEndian<quint16>(r + 6);
        std::uint32_t lifetime = qFromBigEndian<quint32>(r + 8);
        // Every mapping reply echoes the internal port, including refusals and unmaps.
        qToBigEndian<quint16>(static_cast<quint16>(internal), a + 8);
        // An unmap is answered with external port and lifetime left 0; erasing an absent mapping
        // is not an error.
        if (lifetime == 0) {
            ++unmaps;
            mappings.erase(internal);
            return answer;
        }
        ++maps;
        // A refusal records no mapping and sends its code in bytes 2 and 3.
        if (b.refuseWith != 0) {
            qToBigEndian<quint16>(static_cast<quint16>(b.refuseWith), a + 2);
            return answer;
        }
        // Example: a taken port 5000 is mapped to 6000; with grantedLifetime 3600, a request for
        // 7200 seconds gets 3600 and one for 600 keeps 600.
        if (b.takenPorts.count(external) != 0)
            external += 1000;
        if (b.grantedLifetime != 0)
            lifetime = std::min(lifetime, b.grantedLifetime);
        // The client recorded is the datagram's source address.
        mappings[internal] = {from.toString().toStdString(), internal, external, lifetime};
        qToBigEndian<quint16>(static_cast<quint16>(external), a + 10);
        qToBigEndian<quint32>(lifetime, a + 12);
        return answer;
    }
};

FakeNatPmpGateway::FakeNatPmpGateway() : m_state(std::make_shared<State>()) {
    const int fd = BoundSocket(SOCK_DGRAM, 5351, &m_port);
    // On failure m_port is reset to 0 and no thread starts, so IsServing reports false and the
    // destructor has no thread to stop.
    if (fd < 0) {
        m_port = 0;
        return;
    }
    auto state = m_state;
    m_thread = std::make_unique<ServingThread>(fd, [state](int socket) {
        // recvfrom cuts datagrams longer than 64 bytes to 64; Answer reads at most the first 12.
        char request[64];
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t got = ::recvfrom(socket, request, sizeof request, 0,
                                       reinterpret_cast<sockaddr*>(&from), &length);
        if (got <= 0)
            return;
        const QByteArray answer = state->Answer(QByteArray(request, static_cast<qsizetype>(got)),
                                                QHostAddress(ntohl(from.sin_addr.s_addr)));
        if (answer.isEmpty())
            return;
        // The flag is read under the lock again because Answer has already released it; 0x80 in
        // byte 1 marks the reply to an address request.
        bool twice = false;
        {
            std::lock_guard lock(state->mutex);
            twice = state->behaviour.addressAnswersTwice && answer[1] == '\x80';
        }
        // Replies go back to the address and port the request came from.
        for (int i = 0; i < (twice ? 2 : 1); ++i)
            ::sendto(socket, answer.constData(), static_cast<std::size_t>(answer.size()), 0,
                     reinterpret_cast<sockaddr*>(&from), length);
    });
}

// Members are destroyed in reverse order, so m_thread stops, joins and closes the socket before
// this object's reference to the state is dropped.
FakeNatPmpGateway::~FakeNatPmpGateway() = default;

void FakeNatPmpGateway::Set(const std::function<void(Behaviour&)>& change) {
    std::lock_guard lock(m_state->mutex);
    change(m_state->behaviour);
}

// Sets the epoch back to 1, below the default of 10000, as after a restart; the counters and the
// rest of the behaviour stay as they are.
void FakeNatPmpGateway::Restart() {
    std::lock_guard lock(m_state->mutex);
    m_state->mappings.clear();
    m_state->behaviour.epoch = 1;
}

std::map<int, FakeMapping> FakeNatPmpGateway::Mappings() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->mappings;
}

int FakeNatPmpGateway::MapCount() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->maps;
}

int FakeNatPmpGateway::UnmapCount() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->unmaps;
}
