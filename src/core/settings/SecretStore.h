#pragma once

#include <QObject>
#include <QString>

#include <functional>

// Secrets (remembered passwords) in the desktop's keyring: the Secret Service
// (GNOME Keyring, KeePassXC) or KWallet, reached through QtKeychain, under
// the service name "Corvena", one entry per key.
//
// The asynchronous forms never block: a locked keyring may put up its own
// unlock prompt, and the answer comes whenever the user gives it (or after
// timeoutMs()). Their `done` runs on `context`'s thread, and not at all when
// `context` is destroyed first; it never runs before the call returns.
class SecretStore : public QObject {
    Q_OBJECT
public:
    enum class Status {
        Ok,        // done; for read, the secret is there
        NotFound,  // no secret under that key
        NoService, // no keyring answers on the session bus
        Denied,    // the user refused (or the keyring would not unlock)
        Failed,    // any other failure of the keyring
        TimedOut,  // no answer within the time limit
    };
    Q_ENUM(Status)

    static inline const QString ServiceName = QStringLiteral("Corvena");

    explicit SecretStore(QObject *parent = nullptr);

    // Whether a keyring is running on the session bus. Cheap (one question
    // to the bus daemon), starts nothing and never prompts.
    static bool serviceAvailable();

    // Time limit of the asynchronous forms, in milliseconds; 0 waits for
    // ever. Default 120000: long enough for a user to unlock the keyring.
    int timeoutMs() const { return m_timeoutMs; }
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }

    using ReadDone = std::function<void(Status, const QString &secret)>;
    using Done = std::function<void(Status)>;
    // Virtual so that tests can put a slow or failing keyring in place.
    virtual void read(const QString &key, QObject *context, ReadDone done);
    virtual void write(const QString &key, const QString &secret, QObject *context, Done done);
    // NotFound when there was nothing to remove.
    virtual void remove(const QString &key, QObject *context, Done done);

    // Blocking forms for corvena-cli: a local event loop, at most timeoutMs.
    Status readNow(const QString &key, QString *secret, int timeoutMs = 30000);
    Status writeNow(const QString &key, const QString &secret, int timeoutMs = 30000);
    Status removeNow(const QString &key, int timeoutMs = 30000);

    // "login/<account>"
    static QString loginKey(const QString &account);
    // "proxy/<user>@<host>:<port>"
    static QString proxyKey(const QString &user, const QString &host, int port);

    // A short plain text for a failed status (Ok gives "").
    static QString statusText(Status status);

private:
    int m_timeoutMs = 120000;
};
