#pragma once
#include <QList>
#include <QString>

// The folder of one `make demo` run, "runs/<date>-<time>-<pid>" beside the
// demo program, so that demos started together keep apart: the hosts.conf
// that Corvane reads (the stand-ins on loopback ports that were free when
// the demo started), the screenshots and, at the end, a copy of the log.
class DemoRunFolder {
public:
    // Makes the folder below programFolder; path() is empty when it could not.
    explicit DemoRunFolder(const QString& programFolder);

    QString path() const { return _path; }
    QString hostsFile() const { return _path + QStringLiteral("/hosts.conf"); }

    // count distinct loopback ports that were free a moment ago, taken by
    // binding port 0; empty when the system gave none.
    static QList<quint16> freeLoopbackPorts(int count);
    // Writes hosts.conf: the content server stand-in on contentPort, the web
    // service stand-in on servicePort. False when it could not be written.
    bool writeHostsConf(quint16 contentPort, quint16 servicePort) const;
    // Copies the files of logFolder (one per day) into this folder: the
    // copies' paths, empty when there was nothing to copy.
    QStringList keepLog(const QString& logFolder) const;

private:
    QString _path;
};
