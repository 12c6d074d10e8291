/*
 * Builds the network and process conditions that tests wait on. The listener fills its own accept
 * queue with non-blocking connects, refusedPort() gives up a port the kernel has just picked, and
 * readOutputUntil() gathers a child's output while events are still processed.
 */
#include "TestSupport.h"

#include <QProcess>
#include <QTcpServer>
#include <QTest>
#include <QThread>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

BlackholeListener::BlackholeListener()
{
    m_listenFd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (m_listenFd < 0)
        return;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free one, which getsockname reads back below.
    addr.sin_port = 0;
    if (::bind(m_listenFd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
        ::listen(m_listenFd, 0) != 0)
        return;
    socklen_t len = sizeof addr;
    ::getsockname(m_listenFd, reinterpret_cast<sockaddr *>(&addr), &len);
    // Fill the accept queue; connections beyond it hang in SYN_SENT.
    for (int &fd : m_fillers) {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        ::fcntl(fd, F_SETFL, O_NONBLOCK);
        ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    }
    QThread::msleep(50);
    // Set last, so an early return leaves 0 and ok() says false.
    m_port = ntohs(addr.sin_port);
}

BlackholeListener::~BlackholeListener()
{
    for (int fd : m_fillers)
        if (fd >= 0)
            ::close(fd);
    if (m_listenFd >= 0)
        ::close(m_listenFd);
}

quint16 refusedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

QByteArray readOutputUntil(QProcess &process, const QByteArray &text, int ms)
{
    QByteArray said;
    QTest::qWaitFor(
        [&process, &said, &text] {
            process.waitForReadyRead(50);
            said += process.readAllStandardOutput();
            return said.contains(text);
        },
        ms);
    // After a timeout this is whatever came so far, so the caller must look for the text itself.
    return said;
}
