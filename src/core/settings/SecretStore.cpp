#include "SecretStore.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include <memory>

namespace {

using Status = SecretStore::Status;

Status statusOf(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoError:
        return Status::Ok;
    case QKeychain::EntryNotFound:
        return Status::NotFound;
    case QKeychain::AccessDeniedByUser:
    case QKeychain::AccessDenied:
        return Status::Denied;
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        return Status::NoService;
    case QKeychain::CouldNotDeleteEntry:
    case QKeychain::OtherError:
        break;
    }
    return Status::Failed;
}

// Runs `report` on context's thread from its event loop, unless context is
// gone by then.
void post(QObject *context, std::function<void()> report)
{
    QMetaObject::invokeMethod(context, std::move(report), Qt::QueuedConnection);
}

// Starts job for key and hands its outcome to `finished` through context's
// event loop; `timedOut` instead when the keyring has not answered within
// timeoutMs. Only the first of the two runs.
void runJob(QKeychain::Job *job, const QString &key, QObject *context, int timeoutMs,
            std::function<void(QKeychain::Job *)> readOutcome, std::function<void()> finished,
            std::function<void()> timedOut)
{
    auto answered = std::make_shared<bool>(false);
    const QPointer<QObject> target(context);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(key);
    // The outcome is taken from the job while it still exists (it deletes
    // itself once finished) and handed on through the event loop, so `done`
    // never runs inside the call that started the job.
    QObject::connect(job, &QKeychain::Job::finished, job,
                     [answered, target, readOutcome, finished](QKeychain::Job *j) {
                         readOutcome(j);
                         if (!target)
                             return;
                         post(target, [answered, finished] {
                             if (*answered)
                                 return;
                             *answered = true;
                             finished();
                         });
                     });
    if (timeoutMs > 0) {
        QTimer::singleShot(timeoutMs, context, [answered, timedOut] {
            if (*answered)
                return;
            *answered = true;
            timedOut();
        });
    }
    job->start();
}

// The blocking form of one asynchronous call: `start` is given a context that
// lives only while this waits, so a late answer is dropped.
Status waitFor(int timeoutMs, const std::function<void(QObject *, SecretStore::Done)> &start)
{
    QEventLoop loop;
    Status result = Status::TimedOut;
    {
        QObject context;
        bool answered = false;
        start(&context, [&](Status status) {
            result = status;
            answered = true;
            loop.quit();
        });
        if (!answered) {
            QTimer limit;
            limit.setSingleShot(true);
            QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
            if (timeoutMs > 0)
                limit.start(timeoutMs);
            loop.exec();
        }
    }
    return result;
}

// Whether the main thread's event loop is GLib's, through which the Secret
// Service backend (libsecret) delivers every answer.
bool glibEventLoop()
{
    QAbstractEventDispatcher *dispatcher =
        QCoreApplication::instance()
            ? QAbstractEventDispatcher::instance(QCoreApplication::instance()->thread())
            : nullptr;
    if (dispatcher)
        return dispatcher->inherits("QEventDispatcherGlib");
    return qEnvironmentVariableIsEmpty("QT_NO_GLIB");
}

const QString SecretsService = QStringLiteral("org.freedesktop.secrets");

} // namespace

SecretStore::SecretStore(QObject *parent) : QObject(parent) {}

bool SecretStore::serviceAvailable()
{
    if (!glibEventLoop())
        return false;
    // Only a keyring that already runs counts: asking the bus to start one
    // could start a daemon that has no way to unlock itself (no display).
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    const QDBusMessage reply =
        bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                QStringLiteral("/org/freedesktop/DBus"),
                                                QStringLiteral("org.freedesktop.DBus"),
                                                QStringLiteral("ListNames")),
                 QDBus::Block, busTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    const QStringList running = reply.arguments().constFirst().toStringList();
    for (const QString &name : {SecretsService, QStringLiteral("org.kde.kwalletd6"),
                                QStringLiteral("org.kde.kwalletd5")}) {
        if (running.contains(name))
            return true;
    }
    return false;
}

void SecretStore::read(const QString &key, QObject *context, ReadDone done)
{
    if (!serviceAvailable()) {
        post(context, [done] { done(Status::NoService, QString()); });
        return;
    }
    auto outcome = std::make_shared<std::pair<Status, QString>>(Status::Failed, QString());
    auto *job = new QKeychain::ReadPasswordJob(ServiceName);
    runJob(
        job, key, context, m_timeoutMs,
        [outcome](QKeychain::Job *j) {
            outcome->first = statusOf(j->error());
            if (outcome->first == Status::Ok)
                outcome->second = static_cast<QKeychain::ReadPasswordJob *>(j)->textData();
        },
        [outcome, done] { done(outcome->first, outcome->second); },
        [done] { done(Status::TimedOut, QString()); });
}

void SecretStore::write(const QString &key, const QString &secret, QObject *context, Done done)
{
    if (!serviceAvailable()) {
        post(context, [done] { done(Status::NoService); });
        return;
    }
    auto outcome = std::make_shared<Status>(Status::Failed);
    auto *job = new QKeychain::WritePasswordJob(ServiceName);
    job->setTextData(secret);
    runJob(
        job, key, context, m_timeoutMs,
        [outcome](QKeychain::Job *j) { *outcome = statusOf(j->error()); },
        [outcome, done] { done(*outcome); }, [done] { done(Status::TimedOut); });
}

void SecretStore::remove(const QString &key, QObject *context, Done done)
{
    if (!serviceAvailable()) {
        post(context, [done] { done(Status::NoService); });
        return;
    }
    auto outcome = std::make_shared<Status>(Status::Failed);
    auto *job = new QKeychain::DeletePasswordJob(ServiceName);
    runJob(
        job, key, context, m_timeoutMs,
        [outcome](QKeychain::Job *j) { *outcome = statusOf(j->error()); },
        [outcome, done] { done(*outcome); }, [done] { done(Status::TimedOut); });
}

void SecretStore::forget(const QString &key, QObject *context, Done done)
{
    if (!available()) {
        post(context, [done] { done(Status::NoService); });
        return;
    }
    const QPointer<SecretStore> self(this);
    const QPointer<QObject> target(context);
    lookUp(key, context, [self, target, key, done](Presence presence) {
        if (!target)
            return;
        if (presence == Presence::Absent || !self) {
            done(Status::NotFound);
            return;
        }
        // The Secret Service backend's removal passes over entries in a
        // locked collection and still reports success: a read first has the
        // keyring ask the user to unlock it. The entry is there, so a read
        // that finds nothing means the keyring stayed locked.
        if (presence == Presence::Locked) {
            self->read(key, target, [self, target, key, done](Status status, const QString &) {
                if (status == Status::NotFound)
                    done(Status::Denied);
                else if (status != Status::Ok || !self || !target)
                    done(status == Status::Ok ? Status::Failed : status);
                else
                    self->removeAndCheck(key, target, done);
            });
            return;
        }
        if (presence == Presence::Unknown)
            self->remove(key, target, done);
        else
            self->removeAndCheck(key, target, done);
    });
}

void SecretStore::removeAndCheck(const QString &key, QObject *context, Done done)
{
    const QPointer<SecretStore> self(this);
    const QPointer<QObject> target(context);
    remove(key, context, [self, target, key, done](Status status) {
        if (status != Status::Ok || !self || !target) {
            done(status);
            return;
        }
        // A removal that left the entry where it was is no removal.
        self->lookUp(key, target, [done](Presence presence) {
            const bool stayed = presence == Presence::Unlocked || presence == Presence::Locked;
            done(stayed ? Status::Failed : Status::Ok);
        });
    });
}

void SecretStore::lookUp(const QString &key, QObject *context, LookUpDone done)
{
    // The attributes QtKeychain's Secret Service backend gives its entries.
    using Attributes = QMap<QString, QString>;
    qDBusRegisterMetaType<Attributes>();
    QDBusMessage search = QDBusMessage::createMethodCall(
        SecretsService, QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("SearchItems"));
    search << QVariant::fromValue(
        Attributes{{QStringLiteral("server"), ServiceName}, {QStringLiteral("user"), key}});
    // A keyring that does not run is not started by the search.
    search.setAutoStartService(false);
    auto *watcher = new QDBusPendingCallWatcher(
        QDBusConnection::sessionBus().asyncCall(search, busTimeoutMs), context);
    QObject::connect(
        watcher, &QDBusPendingCallWatcher::finished, context, [done](QDBusPendingCallWatcher *w) {
            w->deleteLater();
            const QDBusPendingReply<QList<QDBusObjectPath>, QList<QDBusObjectPath>> reply = *w;
            if (reply.isError()) {
                done(Presence::Unknown);
                return;
            }
            // Entries in unlocked and in locked collections.
            if (!reply.argumentAt<0>().isEmpty())
                done(Presence::Unlocked);
            else if (!reply.argumentAt<1>().isEmpty())
                done(Presence::Locked);
            else
                done(Presence::Absent);
        });
}

SecretStore::Status SecretStore::readNow(const QString &key, QString *secret, int timeoutMs)
{
    QString value;
    const Status status = waitFor(timeoutMs, [&](QObject *context, Done done) {
        read(key, context, [&value, done](Status s, const QString &v) {
            value = v;
            done(s);
        });
    });
    if (secret)
        *secret = status == Status::Ok ? value : QString();
    return status;
}

SecretStore::Status SecretStore::writeNow(const QString &key, const QString &secret, int timeoutMs)
{
    return waitFor(timeoutMs,
                   [&](QObject *context, Done done) { write(key, secret, context, done); });
}

SecretStore::Status SecretStore::removeNow(const QString &key, int timeoutMs)
{
    return waitFor(timeoutMs, [&](QObject *context, Done done) { remove(key, context, done); });
}

SecretStore::Status SecretStore::forgetNow(const QString &key, int timeoutMs)
{
    return waitFor(timeoutMs, [&](QObject *context, Done done) { forget(key, context, done); });
}

QString SecretStore::loginKey(const QString &account)
{
    return QStringLiteral("login/") + account;
}

QString SecretStore::proxyKey(const QString &user, const QString &host, int port)
{
    return QStringLiteral("proxy/%1@%2:%3").arg(user, host, QString::number(port));
}

QString SecretStore::statusText(Status status)
{
    switch (status) {
    case Status::Ok:
        return QString();
    case Status::NotFound:
        return QStringLiteral("密钥环中没有保存的密码");
    case Status::NoService:
        return QStringLiteral("未找到系统密钥环");
    case Status::Denied:
        return QStringLiteral("密钥环拒绝了访问");
    case Status::Failed:
        return QStringLiteral("密钥环出错");
    case Status::TimedOut:
        return QStringLiteral("密钥环没有应答");
    }
    return QString();
}
