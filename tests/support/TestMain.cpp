// Every test program runs inside a QCoreApplication, so sockets and timers
// have an event loop to run on, and inside a scratch working folder of its
// own, removed at exit, so that nothing a test makes by a relative path lands
// in the caller's folder. No node of a test, nor any node program a test
// starts, looks for the home gateway (TOVREL_GATEWAY=none): nothing is sent
// past loopback. A test that maps ports names its own gateway.
#include "support/TempFolder.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv) {
    ::setenv("TOVREL_GATEWAY", "none", 1);
    QCoreApplication app(argc, argv);
    // Before the move: a death test's child starts again from the folder the
    // program was started in.
    ::testing::InitGoogleTest(&argc, argv);
    TempFolder scratch;
    if (::chdir(scratch.Path().c_str()) != 0) {
        std::perror("chdir");
        return 1;
    }
    return RUN_ALL_TESTS();
}
