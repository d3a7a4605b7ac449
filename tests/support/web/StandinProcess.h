#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSslCertificate>
#include <QStringList>

#include "support/hang_limit.hpp"

// The loopback stand-ins of the content server and web service
// (tests/support/standins/standins.py) for one test: started by start(),
// stopped by stop() or the destructor (closing its standard input; it also
// stops by itself when idle). GUI thread only; every wait is bounded.
class StandinProcess
{
public:
    // The web service's account when the arguments name none ("--user"): its
    // password is no other text, so that the secret scan can look for it.
    static const QString kDefaultUser;
    static const QString kDefaultPassword;

    StandinProcess() = default;
    ~StandinProcess();
    StandinProcess(const StandinProcess&) = delete;
    StandinProcess& operator=(const StandinProcess&) = delete;

    // Starts them with the given extra arguments (see the README); false,
    // with error() telling why (what was waited for, how long, their exit
    // and standard error), when they did not report their addresses in time.
    bool start(const QStringList& arguments = {}, int timeoutMs = test_limits::kHangLimitMs);
    // As start(), on fixed ports that another test run on this machine may
    // hold for a while: started again while a port is taken, until
    // timeoutMs has passed.
    bool startOnFixedPorts(const QStringList& arguments, int timeoutMs = test_limits::kHangLimitMs);
    void stop();

    // A value of the start line: "contenturl", "remoteurl", "contentbaseurl", ...
    QString value(const QString& key) const { return _info.value(key).toString(); }
    // The certificate to trust in the TLS variant (empty otherwise).
    QList<QSslCertificate> certificate() const;
    QString error() const { return _error; }

    // A control request ("requests", "uploads", "fault", "sso/signin"; see
    // the README) with an optional JSON body, waiting at most timeoutMs:
    // the JSON answer, or a null document when it failed.
    QJsonDocument control(const QByteArray& method, const QString& what, const QJsonObject& body = {},
                          int timeoutMs = test_limits::kHangLimitMs) const;

private:
    QString whyNotStarted(int timeoutMs);

    QProcess _process;
    QJsonObject _info;
    QString _error;
};
