/*
 * isGoodNetworkReply screens out other addresses and good statuses first. It then asks failureOf
 * for a code and text id from two fixed tables, and isExempt whether the address excuses the
 * failure, before filling in the dialog outputs. A Failure records whether a table knew the case;
 * unknown cases keep the default text id. The tables are function-local statics, built on first
 * use.
 */
#include "ReplyCheck.h"

#include <QHash>

#include "Logger.h"
#include "NetworkErrorName.h"

namespace {

// The text id of any failure that no table row names.
const QString kDefaultTextId = QStringLiteral("error_message_408");
const QStringList kImageMarkers = {QStringLiteral(".png"), QStringLiteral(".jpg"), QStringLiteral(".gif")};
const QStringList kContentServerExemptions = kImageMarkers + QStringList{QStringLiteral("/translation_")};

// Statuses above 300 with a text of their own (302 and 304 are good before
// this table is read). 1001 and 1005 stand for the SSL and no-connection
// failures of the transport table below.
const QHash<int, QString>& statusTexts()
{
    // Several statuses share a text id; for example, 404 and 500 show the 400 text.
    static const QHash<int, QString> texts = {
        {305, QStringLiteral("error_message_305")},
        {400, QStringLiteral("error_message_400")},
        {401, QStringLiteral("error_message_401")},
        {404, QStringLiteral("error_message_400")},
        {407, QStringLiteral("error_message_407")},
        {408, QStringLiteral("error_message_408")},
        {500, QStringLiteral("error_message_400")},
        {502, QStringLiteral("error_nonetworkconnection")},
        {503, QStringLiteral("error_message_503")},
        {504, QStringLiteral("error_message_504")},
        {1001, QStringLiteral("error_message_sslhandshakefailed")},
        {1005, QStringLiteral("error_nonetworkconnection")},
    };
    return texts;
}

struct TransportFailure {
    int code;
    QString textId;
};

// Network errors of replies without HTTP status.
const QHash<int, TransportFailure>& transportFailures()
{
    // Each row maps a network error to a code that statusTexts also lists, so a proxy error gets
    // the same code, 305 or 407, as the matching status.
    static const TransportFailure noConnection{1005, QStringLiteral("error_nonetworkconnection")};
    static const TransportFailure ssl{1001, QStringLiteral("error_message_sslhandshakefailed")};
    static const TransportFailure proxy{305, QStringLiteral("error_message_305")};
    static const TransportFailure denied{401, QStringLiteral("error_message_401")};
    static const QHash<int, TransportFailure> failures = {
        {QNetworkReply::ConnectionRefusedError, noConnection},
        {QNetworkReply::HostNotFoundError, noConnection},
        {QNetworkReply::TimeoutError, noConnection},
        {QNetworkReply::TemporaryNetworkFailureError, noConnection},
        {QNetworkReply::UnknownNetworkError, noConnection},
        {QNetworkReply::ContentReSendError, noConnection},
        {QNetworkReply::UnknownContentError, noConnection},
        {QNetworkReply::ProtocolInvalidOperationError, noConnection},
        {QNetworkReply::ProtocolFailure, noConnection},
        {QNetworkReply::OperationCanceledError, {504, QStringLiteral("error_message_504")}},
        {QNetworkReply::SslHandshakeFailedError, ssl},
        {QNetworkReply::AuthenticationRequiredError, ssl},
        {QNetworkReply::ProxyConnectionRefusedError, proxy},
        {QNetworkReply::ProxyConnectionClosedError, proxy},
        {QNetworkReply::ProxyNotFoundError, proxy},
        {QNetworkReply::ProxyTimeoutError, proxy},
        {QNetworkReply::UnknownProxyError, proxy},
        {QNetworkReply::ProxyAuthenticationRequiredError, {407, QStringLiteral("error_message_407")}},
        {QNetworkReply::ContentAccessDenied, denied},
        {QNetworkReply::ContentOperationNotPermittedError, denied},
        {QNetworkReply::ContentNotFoundError, {404, QStringLiteral("error_message_400")}},
        {QNetworkReply::ProtocolUnknownError, {500, QStringLiteral("error_message_400")}},
    };
    return failures;
}

// Whether one of markers stands in url after its first character.
bool holdsAfterStart(const QString& url, const QStringList& markers)
{
    for (const QString& marker : markers) {
        // Greater than 0 excludes a match at the very start: ".png" alone is not exempt, but
        // "/a.png" is.
        if (url.indexOf(marker) > 0)
            return true;
    }
    return false;
}

}  // namespace

ReplyCheck::ReplyCheck(const QString& baseAddress, const QStringList& exemptMarkers)
    : _baseAddress(baseAddress), _exemptMarkers(exemptMarkers)
{
}

ReplyCheck ReplyCheck::forContentServer(const QString& contentBaseAddress)
{
    return ReplyCheck(contentBaseAddress, kContentServerExemptions);
}

ReplyCheck ReplyCheck::forPageBridge(const QString& contentAddress)
{
    return ReplyCheck(contentAddress, kContentServerExemptions + QStringList{QStringLiteral(".json")});
}

bool ReplyCheck::isGoodNetworkReply(int httpStatusCode, const QString& /*httpReasonPhrase*/,
                                    QNetworkReply::NetworkError replyError, QStringList& returnMessageIds,
                                    QString& retDlgButtons, QString& retExecutedScript, const QString& replyUrl) const
{
    // contains matches the base address anywhere in the address, not only as a prefix.
    if (replyUrl.startsWith(QLatin1String("qrc:")) || !replyUrl.contains(_baseAddress))
        return true;
    // A negative status is treated as 0, the case of no status.
    const int status = qMax(httpStatusCode, 0);
    // A 301 or 303 is not good here: it falls through to the tables, where it is unknown.
    if (status == 302 || status == 304 || (status >= 1 && status <= 300))
        return true;
    if (status == 0 && replyError == QNetworkReply::NoError)
        return true;

    const Failure failure = failureOf(status, replyError);
    if (isExempt(failure, replyError, replyUrl))
        return true;
    // Only these two codes switch the second button to network settings; the code may come from a
    // status or from a proxy network error.
    const bool proxyFailure = failure.code == 305 || failure.code == 407;
    // Appended, not replaced: ids already in the list stay.
    returnMessageIds.append(failure.textId);
    retDlgButtons = QStringLiteral("errorDlgValues.buttons.syncagain=1;") +
                    (proxyFailure ? QStringLiteral("errorDlgValues.buttons.networksettings=1;")
                                  : QStringLiteral("errorDlgValues.buttons.close=1;"));
    retExecutedScript = QStringLiteral("App.syncMain.errorCase();");
    return false;
}

ReplyCheck::Failure ReplyCheck::failureOf(int httpStatusCode, QNetworkReply::NetworkError replyError)
{
    Failure failure;
    failure.textId = kDefaultTextId;
    // A status above 300 decides alone, whatever the network error: 503 with
    // OperationCanceledError gives code 503 and "error_message_503".
    if (httpStatusCode > 300) {
        failure.code = httpStatusCode;
        const auto text = statusTexts().constFind(httpStatusCode);
        if (text != statusTexts().constEnd())
            failure.textId = *text;
        else
            failure.knownToTables = httpStatusCode > 1000;  // beyond 1000: no log line
        return failure;
    }
    const auto transport = transportFailures().constFind(int(replyError));
    // An error outside the table, such as RemoteHostClosedError, keeps code 0 and the default
    // text.
    if (transport == transportFailures().constEnd()) {
        failure.knownToTables = false;
        return failure;
    }
    failure.code = transport->code;
    failure.textId = transport->textId;
    return failure;
}

bool ReplyCheck::isExempt(const Failure& failure, QNetworkReply::NetworkError replyError,
                          const QString& replyUrl) const
{
    // The log line is written for every unknown case, even one that is then excused.
    if (!failure.knownToTables) {
        VantorLib::Logger::write(QStringLiteral("No error defined for this code. req error: ") +
                                 networkErrorName(replyError));
        // Only images are excused here, and only for this error.
        if (replyError == QNetworkReply::RemoteHostClosedError && holdsAfterStart(replyUrl, kImageMarkers))
            return true;
    }
    // An unknown transport error has code 0, so the exempt markers never excuse it; an unknown
    // status above 300 can still be excused.
    if (failure.code > 300 && holdsAfterStart(replyUrl, _exemptMarkers))
        return true;
    // Only a 503 or 504 is excused for the login path; a 500 there still fails.
    return (failure.code == 503 || failure.code == 504) && replyUrl.indexOf(QLatin1String("/login/sso")) > 0;
}
