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

    // Whether a keyring is running on the session bus and its answers can
    // arrive: one question to the bus daemon, at most busTimeoutMs; starts
    // nothing and never prompts. False where the event loop is not GLib's
    // (QT_NO_GLIB=1): the Secret Service backend answers through GLib's main
    // loop only.
    static bool serviceAvailable();
    // Time limit of a question to the session bus, so that a bus that has
    // stopped answering blocks nobody for long.
    static constexpr int busTimeoutMs = 2000;
    // Whether this store has a keyring to ask: serviceAvailable(), unless a
    // test's store says otherwise.
    virtual bool available() const { return serviceAvailable(); }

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
    // Removes the entry under key if the keyring holds one, without asking
    // a locked keyring to unlock when it holds none: the Secret Service is
    // searched first (which works while it is locked), and only an entry
    // found there, or a keyring that cannot be searched, is removed; a
    // locked keyring that holds one asks the user to unlock. NotFound when
    // there was nothing to remove; Ok only once the entry is gone.
    void forget(const QString &key, QObject *context, Done done);

    enum class Presence {
        Unlocked, // held, in an unlocked collection
        Locked,   // held, in a locked collection
        Absent,
        Unknown,
    };
    using LookUpDone = std::function<void(Presence)>;
    // Whether the keyring holds an entry under key, asked without prompting;
    // Unknown when it cannot say (no Secret Service, KWallet, no answer
    // within busTimeoutMs). Virtual for tests.
    virtual void lookUp(const QString &key, QObject *context, LookUpDone done);

    // Blocking forms for corvena-cli: a local event loop, at most timeoutMs.
    Status readNow(const QString &key, QString *secret, int timeoutMs = 30000);
    Status writeNow(const QString &key, const QString &secret, int timeoutMs = 30000);
    Status removeNow(const QString &key, int timeoutMs = 30000);
    Status forgetNow(const QString &key, int timeoutMs = 30000);

    // "login/<account>"
    static QString loginKey(const QString &account);
    // "proxy/<user>@<host>:<port>"
    static QString proxyKey(const QString &user, const QString &host, int port);

    // A short plain text for a failed status (Ok gives "").
    static QString statusText(Status status);

private:
    // remove, then a search that the entry is really gone.
    void removeAndCheck(const QString &key, QObject *context, Done done);

    int m_timeoutMs = 120000;
};
