#include "AppPaths.h"

#include "PrivateFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

#include <csignal>
#include <string_view>
#include <unistd.h>

#include <algorithm>

namespace {

QMutex appDirLock;
QString appDirOverride;

// Target of a /proc link such as /proc/self/exe; a file replaced while the
// process runs is still reported under its own name.
QString procLink(const QByteArray &path)
{
    char buf[4096];
    const ssize_t n = ::readlink(path.constData(), buf, sizeof buf - 1);
    if (n <= 0)
        return QString();
    QString target = QString::fromLocal8Bit(buf, n);
    const QLatin1String deleted(" (deleted)");
    if (target.endsWith(deleted))
        target.chop(deleted.size());
    return target;
}

QString exePath()
{
    return procLink(QByteArrayLiteral("/proc/self/exe"));
}

// Real user id of a process, or -1 when it cannot be read.
qint64 realUidOf(const QString &pid)
{
    QFile status(QStringLiteral("/proc/") + pid + QStringLiteral("/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // /proc files report a size of 0, so read to the end rather than test atEnd().
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith("Uid:")) {
            const QList<QByteArray> fields = line.mid(4).simplified().split(' ');
            bool ok = false;
            const qint64 uid = fields.value(0).toLongLong(&ok);
            return ok ? uid : -1;
        }
    }
    return -1;
}

// Parses "a.b.c.d" at the start of s: four decimal parts of 16 bits each,
// not followed by another digit or dot.
bool parseVersion(std::string_view s, int (&parts)[4])
{
    size_t i = 0;
    for (int k = 0; k < 4; ++k) {
        if (k > 0) {
            if (i >= s.size() || s[i] != '.')
                return false;
            ++i;
        }
        const size_t start = i;
        long value = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - start < 6) {
            value = value * 10 + (s[i] - '0');
            ++i;
        }
        if (i == start || value > 0xFFFF)
            return false;
        parts[k] = int(value);
    }
    return i >= s.size() || (s[i] != '.' && (s[i] < '0' || s[i] > '9'));
}

// Quotes one argument of a desktop entry's Exec line.
QString quoteExecArg(const QString &arg)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    const bool quote = arg.isEmpty() || std::any_of(arg.begin(), arg.end(),
                                                    [](QChar c) { return reserved.contains(c); });
    QString out;
    for (const QChar c : arg) {
        if (quote && (c == u'"' || c == u'`' || c == u'$' || c == u'\\'))
            out += u'\\';
        out += c;
        // A lone % would start a field code.
        if (c == u'%')
            out += u'%';
    }
    return quote ? u'"' + out + u'"' : out;
}

// Escapes a value of a desktop entry key (string escapes).
QString escapeValue(const QString &value)
{
    QString out;
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\t':
            out += QStringLiteral("\\t");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

QString appDirectory()
{
    {
        QMutexLocker lock(&appDirLock);
        if (!appDirOverride.isEmpty())
            return appDirOverride;
    }
    return withTrailingSlash(QFileInfo(exePath()).absolutePath());
}

void setAppDirectory(const QString &dir)
{
    QMutexLocker lock(&appDirLock);
    appDirOverride =
        dir.trimmed().isEmpty() ? QString() : withTrailingSlash(QFileInfo(dir).absoluteFilePath());
}

QString chooseAppDirectory(const QString &exeDir, const QString &configDir)
{
    if (::access(QFile::encodeName(exeDir).constData(), W_OK) == 0)
        return withTrailingSlash(exeDir);
    return withTrailingSlash(configDir);
}

QString defaultAppDirectory()
{
    return chooseAppDirectory(QFileInfo(exePath()).absolutePath(),
                              QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
}

QString chooseHosts(const QString &given)
{
    if (!given.isNull())
        return given;
    if (qEnvironmentVariableIsSet("CORVENA_HOSTS"))
        return qEnvironmentVariable("CORVENA_HOSTS");
    return QStringLiteral(CORVENA_DEFAULT_HOSTS);
}

void useAppDirectory(const QString &given)
{
    QString dir = given.isNull() ? qEnvironmentVariable("CORVENA_APPDIR") : given;
    // An installed copy cannot write beside itself: its files go to the
    // user's configuration directory instead.
    if (dir.isEmpty())
        dir = defaultAppDirectory();
    // It holds the settings with the account's name and the task list.
    makePrivateDirectory(dir);
    setAppDirectory(QDir(dir).absolutePath());
}

QString executableFileName()
{
    return QFileInfo(exePath()).fileName();
}

QString withTrailingSlash(const QString &path)
{
    if (!path.trimmed().isEmpty() && !path.endsWith(u'/'))
        return path + u'/';
    return path;
}

QString textBeforeLast(const QString &s, QChar c)
{
    const qsizetype i = s.lastIndexOf(c);
    return i < 0 ? s : s.left(i);
}

QString textAfterLast(const QString &s, QChar c, const QString &fallback)
{
    const qsizetype i = s.lastIndexOf(c);
    return i < 0 ? fallback : s.mid(i + 1);
}

bool terminateProcesses(const QString &exeName)
{
    if (exeName.isEmpty())
        return false;
    const QStringList entries =
        QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QList<qint64> pids;
    for (const QString &e : entries) {
        bool ok = false;
        const qint64 pid = e.toLongLong(&ok);
        if (ok && pid > 0)
            pids.append(pid);
    }
    std::sort(pids.begin(), pids.end());

    const qint64 self = ::getpid();
    const qint64 uid = ::getuid();
    bool result = false;
    for (const qint64 pid : pids) {
        if (pid == self)
            continue;
        const QString id = QString::number(pid);
        if (realUidOf(id) != uid)
            continue;
        const QString exe = procLink(QStringLiteral("/proc/%1/exe").arg(id).toLocal8Bit());
        if (exe.isEmpty())
            continue;
        if (QFileInfo(exe).fileName().compare(exeName, Qt::CaseInsensitive) == 0 ||
            exe.compare(exeName, Qt::CaseInsensitive) == 0)
            result = ::kill(pid_t(pid), SIGTERM) == 0;
    }
    return result;
}

QString fileVersion(const QString &file)
{
    const QString none = QStringLiteral("1.0.0.0");
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly) || f.size() <= 0)
        return none;
    const qint64 size = f.size();
    const uchar *data = f.map(0, size);
    if (!data)
        return none;
    const std::string_view bytes(reinterpret_cast<const char *>(data), size_t(size));
    const std::string_view prefix(FileVersionPrefix);
    // The prefix also occurs on its own (this very search string), so look
    // on until one is followed by a version.
    for (size_t at = bytes.find(prefix); at != std::string_view::npos;
         at = bytes.find(prefix, at + 1)) {
        int parts[4];
        if (parseVersion(bytes.substr(at + prefix.size()), parts))
            return QString::asprintf("%d.%d.%d.%d", parts[0], parts[1], parts[2], parts[3]);
    }
    return none;
}

qint64 fileSize(const QString &file)
{
    const QFileInfo info(file);
    return info.isFile() ? info.size() : 0;
}

QString userFolder(const QString &valueName)
{
    if (valueName.compare(QLatin1String("Desktop"), Qt::CaseInsensitive) == 0)
        return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    return QString();
}

bool writeDesktopEntry(const QString &target, const QString &args, const QString &linkFile,
                       const QString &description)
{
    const qsizetype dot = linkFile.lastIndexOf(u'.');
    if (dot < 0 || dot < linkFile.lastIndexOf(u'/') ||
        linkFile.mid(dot).toUpper() != QLatin1String(".DESKTOP"))
        return false;

    QString exec = quoteExecArg(target);
    for (const QString &arg : QProcess::splitCommand(args))
        exec += u' ' + quoteExecArg(arg);
    const QString name = description.isEmpty() ? QFileInfo(target).fileName() : description;

    QString entry;
    entry += QStringLiteral("[Desktop Entry]\n");
    entry += QStringLiteral("Type=Application\n");
    entry += QStringLiteral("Version=1.0\n");
    entry += QStringLiteral("Name=") + escapeValue(name) + u'\n';
    entry += QStringLiteral("Exec=") + escapeValue(exec) + u'\n';
    entry += QStringLiteral("Path=") + escapeValue(QFileInfo(target).absolutePath()) + u'\n';
    entry += QStringLiteral("Terminal=false\n");

    QSaveFile out(linkFile);
    if (!out.open(QIODevice::WriteOnly) || out.write(entry.toUtf8()) < 0 || !out.commit())
        return false;
    // Desktops start only entries that are marked executable.
    QFile::setPermissions(linkFile,
                          QFile::permissions(linkFile) | QFile::ExeOwner | QFile::ExeUser);
    return true;
}

DesktopLink makeDesktopShortcut(const QString &desktopFolder, const QString &appName,
                                const QString &exeFile, const QString &installedEntry)
{
    // A desktop folder is never made for the shortcut's sake.
    if (desktopFolder.trimmed().isEmpty() || !QFileInfo(desktopFolder).isDir())
        return DesktopLink::NoDesktop;
    const QString link = withTrailingSlash(desktopFolder) + appName + QStringLiteral(".desktop");
    if (!QFileInfo(installedEntry).isFile())
        return writeDesktopEntry(exeFile, QString(), link, appName) ? DesktopLink::Made
                                                                    : DesktopLink::Failed;

    QFile entry(installedEntry);
    QSaveFile out(link);
    if (!entry.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly) ||
        out.write(entry.readAll()) < 0 || !out.commit())
        return DesktopLink::Failed;
    // Desktops start only entries that are marked executable.
    QFile::setPermissions(link, QFile::permissions(link) | QFile::ExeOwner | QFile::ExeUser);
    return DesktopLink::Made;
}

DesktopLink createDesktopShortcut(const QString &appName)
{
    const QString exe = exePath();
    const QString entry =
        QFileInfo(exe).absolutePath() + QStringLiteral("/" CORVENA_INSTALLED_ENTRY);
    return makeDesktopShortcut(userFolder(QStringLiteral("Desktop")), appName, exe,
                               QDir::cleanPath(entry));
}

QString projectTypeName(const QString &code)
{
    if (code == QLatin1String("0"))
        return QStringLiteral("收短信");
    if (code == QLatin1String("1"))
        return QStringLiteral("发短信");
    if (code == QLatin1String("2"))
        return QStringLiteral("收发短信");
    return QString();
}
