#include "support/FakeGateways.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUdpSocket>
#include <QtEndian>
#include <future>
#include <unordered_map>

namespace {

// A thread that builds its server object itself, serves until quit, and
// destroys it again on that thread.
class ServingThread : public QThread {
public:
    using Make = std::function<std::shared_ptr<QObject>(int& port)>;
    explicit ServingThread(Make make) : m_make(std::move(make)) {}
    int StartServing() {
        std::future<int> port = m_ready.get_future();
        start();
        return port.get();
    }

protected:
    void run() override {
        int port = 0;
        std::shared_ptr<QObject> server = m_make(port);
        m_ready.set_value(port);
        exec();
    }

private:
    Make m_make;
    std::promise<int> m_ready;
};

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
    std::map<int, FakeMapping> mappings;
    int adds = 0;
    int deletes = 0;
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
        const int external = Arg(body, "NewExternalPort").toInt();
        if (action == "AddPortMapping" || action == "AddAnyPortMapping") {
            ++adds;
            if (action == "AddAnyPortMapping" && igdVersion < 2)
                return Error(401);
            if (b.refuseWith != 0)
                return Error(b.refuseWith);
            const std::uint32_t lease = Arg(body, "NewLeaseDuration").toUInt();
            if (b.permanentOnly && lease != 0)
                return Error(725);
            int port = external;
            if (b.takenPorts.count(external) != 0) {
                if (action == "AddPortMapping")
                    return Error(718);
                port = b.offeredPort;
            }
            mappings[port] = {Arg(body, "NewInternalClient").toStdString(),
                              Arg(body, "NewInternalPort").toInt(), port, lease};
            if (action == "AddAnyPortMapping") {
                const QByteArray offered = b.offeredPortText.empty()
                                               ? QByteArray::number(port)
                                               : QByteArray::fromStdString(b.offeredPortText);
                return Ok(action, "<NewReservedPort>" + offered + "</NewReservedPort>");
            }
            return Ok(action);
        }
        if (action == "DeletePortMapping") {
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
        return Error(401);
    }
};

namespace {
class UpnpServer : public QObject {
public:
    explicit UpnpServer(std::shared_ptr<FakeUpnpGateway::State> state) : m_state(std::move(state)) {
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, this,
                                 [this, socket] { Read(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    int Listen() { return m_server.listen(QHostAddress::LocalHost, 0) ? m_server.serverPort() : 0; }

private:
    void Read(QTcpSocket* socket) {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        const QByteArray header = buffer.left(headerEnd);
        const QRegularExpression lengthRe(QStringLiteral("(?i)content-length:\\s*(\\d+)"));
        const qsizetype length = lengthRe.match(QString::fromLatin1(header)).captured(1).toInt();
        if (buffer.size() < headerEnd + 4 + length)
            return;
        const QByteArray body = buffer.mid(headerEnd + 4, length);
        m_buffers.erase(socket);
        {
            std::lock_guard lock(m_state->mutex);
            if (m_state->behaviour.silent)
                return;
        }
        QByteArray answer;
        if (header.startsWith("GET ")) {
            answer = Http(200, m_state->RootDescription());
        } else {
            const QRegularExpression actionRe(
                QStringLiteral("(?i)soapaction:\\s*\"?[^#\"]*#(\\w+)"));
            const QByteArray action =
                actionRe.match(QString::fromLatin1(header)).captured(1).toLatin1();
            answer = m_state->Answer(action, body);
        }
        socket->write(answer);
        socket->disconnectFromHost();
    }

    std::shared_ptr<FakeUpnpGateway::State> m_state;
    QTcpServer m_server;
    std::unordered_map<QTcpSocket*, QByteArray> m_buffers;
};
} // namespace

FakeUpnpGateway::FakeUpnpGateway(int igdVersion) : m_state(std::make_shared<State>()) {
    m_state->igdVersion = igdVersion;
    auto state = m_state;
    auto* thread = new ServingThread([state](int& port) {
        auto server = std::make_shared<UpnpServer>(state);
        port = server->Listen();
        return server;
    });
    m_thread.reset(thread);
    m_port = thread->StartServing();
}

FakeUpnpGateway::~FakeUpnpGateway() {
    m_thread->quit();
    m_thread->wait();
}

std::string FakeUpnpGateway::Url() const {
    return "http://127.0.0.1:" + std::to_string(m_port) + "/rootDesc.xml";
}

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
    std::map<int, FakeMapping> mappings;
    int maps = 0;
    int unmaps = 0;

    // The answer to one request, or nothing.
    QByteArray Answer(const QByteArray& request, const QHostAddress& from) {
        std::lock_guard lock(mutex);
        const Behaviour& b = behaviour;
        if (b.silent || request.size() < 2 || request[0] != 0)
            return {};
        const auto op = static_cast<unsigned char>(request[1]);
        QByteArray answer(op == 0 ? 12 : 16, '\0');
        auto* a = reinterpret_cast<uchar*>(answer.data());
        a[1] = static_cast<uchar>(128 + op);
        qToBigEndian<quint32>(b.epoch, a + 4);
        if (op == 0) {
            qToBigEndian<quint32>(
                QHostAddress(QString::fromStdString(b.externalAddress)).toIPv4Address(), a + 8);
            return answer;
        }
        if ((op != 1 && op != 2) || request.size() < 12)
            return {};
        const auto* r = reinterpret_cast<const uchar*>(request.constData());
        const int internal = qFromBigEndian<quint16>(r + 4);
        int external = qFromBigEndian<quint16>(r + 6);
        std::uint32_t lifetime = qFromBigEndian<quint32>(r + 8);
        qToBigEndian<quint16>(static_cast<quint16>(internal), a + 8);
        if (lifetime == 0) {
            ++unmaps;
            mappings.erase(internal);
            return answer;
        }
        ++maps;
        if (b.refuseWith != 0) {
            qToBigEndian<quint16>(static_cast<quint16>(b.refuseWith), a + 2);
            return answer;
        }
        if (b.takenPorts.count(external) != 0)
            external += 1000;
        if (b.grantedLifetime != 0)
            lifetime = std::min(lifetime, b.grantedLifetime);
        mappings[internal] = {from.toString().toStdString(), internal, external, lifetime};
        qToBigEndian<quint16>(static_cast<quint16>(external), a + 10);
        qToBigEndian<quint32>(lifetime, a + 12);
        return answer;
    }
};

namespace {
class NatPmpServer : public QObject {
public:
    explicit NatPmpServer(std::shared_ptr<FakeNatPmpGateway::State> state)
        : m_state(std::move(state)) {
        QObject::connect(&m_socket, &QUdpSocket::readyRead, this, [this] {
            while (m_socket.hasPendingDatagrams()) {
                QByteArray request(static_cast<int>(m_socket.pendingDatagramSize()), '\0');
                QHostAddress from;
                quint16 port = 0;
                m_socket.readDatagram(request.data(), request.size(), &from, &port);
                const QByteArray answer = m_state->Answer(request, from);
                if (!answer.isEmpty())
                    m_socket.writeDatagram(answer, from, port);
            }
        });
    }
    int Listen() { return m_socket.bind(QHostAddress::LocalHost, 5351) ? 5351 : 0; }

private:
    std::shared_ptr<FakeNatPmpGateway::State> m_state;
    QUdpSocket m_socket;
};
} // namespace

FakeNatPmpGateway::FakeNatPmpGateway() : m_state(std::make_shared<State>()) {
    auto state = m_state;
    auto* thread = new ServingThread([state](int& port) {
        auto server = std::make_shared<NatPmpServer>(state);
        port = server->Listen();
        return server;
    });
    m_thread.reset(thread);
    m_port = thread->StartServing();
}

FakeNatPmpGateway::~FakeNatPmpGateway() {
    m_thread->quit();
    m_thread->wait();
}

void FakeNatPmpGateway::Set(const std::function<void(Behaviour&)>& change) {
    std::lock_guard lock(m_state->mutex);
    change(m_state->behaviour);
}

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
