#pragma once
#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>

// Adds certificates (a TLS stand-in's) to those every request trusts by
// default, while it lives; the default configuration is put back after.
class TrustedWhileAlive {
public:
    explicit TrustedWhileAlive(const QList<QSslCertificate>& certificates)
        : _original(QSslConfiguration::defaultConfiguration())
    {
        QSslConfiguration trusting = _original;
        trusting.setCaCertificates(_original.caCertificates() + certificates);
        QSslConfiguration::setDefaultConfiguration(trusting);
    }
    ~TrustedWhileAlive() { QSslConfiguration::setDefaultConfiguration(_original); }
    TrustedWhileAlive(const TrustedWhileAlive&) = delete;
    TrustedWhileAlive& operator=(const TrustedWhileAlive&) = delete;

private:
    const QSslConfiguration _original;
};
