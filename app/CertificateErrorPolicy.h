#pragma once
#include <QList>
#include <QNetworkReply>
#include <QSslError>

// What the application does with a web reply's certificate errors: it never
// ignores them, whatever host the reply is for (also the content server's
// and its delivery network's hosts). The reply then ends with
// SslHandshakeFailedError, which the reply check turns into
// "error_message_sslhandshakefailed". Test servers are trusted by adding
// their certificate to the SSL configuration's CA certificates.
class CertificateErrorPolicy {
public:
    // Logs the host and the errors and leaves them standing. Call it from
    // the handler of a manager's sslErrors signal.
    static void refuse(const QNetworkReply& reply, const QList<QSslError>& errors);
};
