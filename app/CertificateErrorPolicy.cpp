/*
 * Writes one log line with the reply's host and all its certificate errors joined by semicolons;
 * it ignores none of them, so the reply still fails.
 */
#include "CertificateErrorPolicy.h"

#include <QStringList>
#include <QUrl>

#include "Logger.h"

void CertificateErrorPolicy::refuse(const QNetworkReply& reply, const QList<QSslError>& errors)
{
    QStringList texts;
    for (const QSslError& error : errors)
        texts.append(error.errorString());
    // The host is written fully decoded, without scheme or path.
    VantorLib::Logger::write(QStringLiteral("Certificate not trusted for ") +
                             reply.url().host(QUrl::FullyDecoded) + QStringLiteral(" (") +
                             texts.join(QStringLiteral("; ")) +
                             QStringLiteral("), the request fails. Check that the computer's date and time are "
                                            "correct."));
}
