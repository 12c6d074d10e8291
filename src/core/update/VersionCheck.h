#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

class QTimer;

// What one version reply offers.
struct VersionReply {
    QString clientPackageUrl; // the new client package (entry "client"); empty when none
    QString updaterFilesUrl;  // the updater files (entry "update"); empty when none
};

// Splits text at delimiter as the reply's list format does: an entry in
// double quotes stays whole ("" inside is one quote), and unquoted blanks
// and control characters separate entries as well.
QStringList splitDelimited(const QString &text, QChar delimiter);
// The value of the first "name=value" entry whose name matches (without
// case): everything after the first "="; empty when none matches.
QString valueOfName(const QStringList &entries, const QString &name);
// Whether text holds a web address the client would fetch: "http://" or
// "https://" in any case.
bool hasWebAddress(const QString &text);
// Reads a version reply. Nothing when it names fewer than two entries.
std::optional<VersionReply> parseVersionReply(const QString &body);
// The query of one cycle: base + "|update," + the updater's version.
QString versionQueryUrl(const QString &hostUrl, const QString &kind, const QString &version,
                        const QString &updaterVersion);

// File name of the separate updater program in the application directory.
inline constexpr char UpdaterFileName[] = "update";

// Asks the server every interval whether the client should be updated; the
// first cycle runs at once. The server decides: the client compares no
// versions itself.
class VersionCheck : public QObject {
    Q_OBJECT
public:
    static constexpr int DefaultIntervalMs = 120000;

    VersionCheck(const QString &hostUrl, const QString &version, const QString &kind,
                 QObject *parent = nullptr);
    ~VersionCheck() override;

    void setIntervalMs(int ms);
    // The client moved to another host of the service: the next checks go there.
    void setHostUrl(const QString &hostUrl);
    // Ends the cycles; a reply still on its way is dropped.
    void terminate();
    bool isTerminated() const { return m_terminated; }

    QString queryUrl; // hostUrl + "version.aspx?sign=" + kind + "," + version

signals:
    // A reply named two or more entries.
    void replyReceived(const VersionReply &info);

private:
    void cycle();
    void scheduleNext();

    QTimer *m_timer = nullptr;
    quint64 m_request = 0;
    bool m_terminated = false;
    QString m_version, m_kind;
};
