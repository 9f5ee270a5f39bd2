// What a gateway that never answers costs the node: the event loop's largest
// lateness (a 10 ms timer on the engine thread) while the port mapper waits on
// it, and how long until the node says that no gateway answered. The silent
// gateway is a socket on loopback that takes connections and never reads.
#include "platform/Timer.h"
#include "reach/CPortMapper.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <arpa/inet.h>
#include <cstdio>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(silent, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(silent, 16) != 0 ||
        ::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::perror("silent gateway");
        return 1;
    }
    const std::string url =
        "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/rootDesc.xml";

    platform::QtTimers timers;
    reach::CPortMapper mapper(timers, reach::GatewayPlace::Parse("upnp:" + url));
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 worst = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        worst = std::max(worst, now - last - 10);
        last = now;
    });
    qint64 failedAt = -1;
    mapper.onChanged = [&](const reach::MappingState&, const reach::MappingState& now) {
        if (now.phase == reach::MappingPhase::Failed) {
            failedAt = clock.elapsed();
            QCoreApplication::quit();
        }
    };
    clock.start();
    tick.start(10);
    mapper.SetListeningPort(4321);
    QTimer::singleShot(60000, [] { QCoreApplication::quit(); });
    app.exec();
    std::printf("port mapping against a gateway that never answers: the engine thread's largest "
                "lateness %lld ms (target <= 50 ms); \"%s\" after %.1f s\n",
                static_cast<long long>(worst), mapper.State().FailureText().c_str(),
                static_cast<double>(failedAt) / 1000.0);
    mapper.Stop();
    ::close(silent);
    return 0;
}
