#pragma once

#include <QByteArray>
#include <QtGlobal>

// A loopback port that never completes a TCP handshake: a listener with a
// backlog of 0 whose queue is already full, so the kernel drops further SYNs.
// That is how a connect timeout is produced without root.
class BlackholeListener {
public:
    BlackholeListener();
    ~BlackholeListener();
    BlackholeListener(const BlackholeListener &) = delete;
    BlackholeListener &operator=(const BlackholeListener &) = delete;
    quint16 port() const { return m_port; }
    bool ok() const { return m_port != 0; }

private:
    int m_listenFd = -1;
    int m_fillers[4] = {-1, -1, -1, -1};
    quint16 m_port = 0;
};

// A loopback port with nothing listening: connections are refused at once.
quint16 refusedPort();

class QProcess;
// What `process` wrote to standard output until that holds `text`, or until
// `ms` went by.
QByteArray readOutputUntil(QProcess &process, const QByteArray &text, int ms = 10000);
