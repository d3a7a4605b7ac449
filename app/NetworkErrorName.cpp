/*
 * Turns a network error into the text that the log shows. A table built once maps known
 * enumerators to their names, and any value missing from it falls back to its decimal number.
 */
#include "NetworkErrorName.h"

#include <QHash>

namespace {

// The function-local static is built on the first call only, and C++ makes that first
// initialisation safe when several threads call at once.
const QHash<int, QString>& namedErrors()
{
    // Keys are the enumerators' int values, so the lookup below can take any NetworkError,
    // including values the table lacks.
    static const QHash<int, QString> names = {
        {QNetworkReply::ConnectionRefusedError, QStringLiteral("ConnectionRefusedError")},
        {QNetworkReply::HostNotFoundError, QStringLiteral("HostNotFoundError")},
        {QNetworkReply::TimeoutError, QStringLiteral("TimeoutError")},
        {QNetworkReply::OperationCanceledError, QStringLiteral("OperationCanceledError")},
        {QNetworkReply::SslHandshakeFailedError, QStringLiteral("SslHandshakeFailedError")},
        {QNetworkReply::TemporaryNetworkFailureError, QStringLiteral("TemporaryNetworkFailureError")},
        {QNetworkReply::UnknownNetworkError, QStringLiteral("UnknownNetworkError")},
        {QNetworkReply::ProxyConnectionRefusedError, QStringLiteral("ProxyConnectionRefusedError")},
        {QNetworkReply::ProxyConnectionClosedError, QStringLiteral("ProxyConnectionClosedError")},
        {QNetworkReply::ProxyNotFoundError, QStringLiteral("ProxyNotFoundError")},
        {QNetworkReply::ProxyTimeoutError, QStringLiteral("ProxyTimeoutError")},
        {QNetworkReply::ProxyAuthenticationRequiredError, QStringLiteral("ProxyAuthenticationRequiredError")},
        {QNetworkReply::UnknownProxyError, QStringLiteral("UnknownProxyError")},
        {QNetworkReply::ContentAccessDenied, QStringLiteral("ContentAccessDenied")},
        {QNetworkReply::ContentOperationNotPermittedError, QStringLiteral("ContentOperationNotPermittedError")},
        {QNetworkReply::ContentNotFoundError, QStringLiteral("ContentNotFoundError")},
        {QNetworkReply::AuthenticationRequiredError, QStringLiteral("AuthenticationRequiredError")},
        {QNetworkReply::ContentReSendError, QStringLiteral("ContentReSendError")},
        {QNetworkReply::UnknownContentError, QStringLiteral("UnknownContentError")},
        {QNetworkReply::ProtocolUnknownError, QStringLiteral("ProtocolUnknownError")},
        {QNetworkReply::ProtocolInvalidOperationError, QStringLiteral("ProtocolInvalidOperationError")},
        {QNetworkReply::ProtocolFailure, QStringLiteral("ProtocolFailure")},
    };
    return names;
}

}  // namespace

// ConnectionRefusedError gives "ConnectionRefusedError", while NoError and RemoteHostClosedError,
// which are not in the table, give their numbers as text.
QString networkErrorName(QNetworkReply::NetworkError error)
{
    // QHash::value with a default returns the number's text on a miss and does not add the key, so
    // the shared table is never changed after it is built.
    return namedErrors().value(int(error), QString::number(int(error)));
}
