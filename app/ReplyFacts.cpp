#include "ReplyFacts.h"

#include <QUrl>

namespace {

const int kFirstErrorStatus = 400;

// The errors Qt derives from an HTTP error status: the content, protocol and
// server errors, and the proxy's demand for credentials (407). The network
// and other proxy errors come from the connection itself.
bool isStatusError(QNetworkReply::NetworkError error)
{
    return (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownServerError) ||
           error == QNetworkReply::ProxyAuthenticationRequiredError;
}

}  // namespace

ReplyFacts ReplyFacts::of(const QNetworkReply& reply)
{
    ReplyFacts facts;
    facts.error = reply.error();
    facts.httpStatus = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    facts.reasonPhrase = reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    facts.url = reply.url().toString();
    facts.redirectTarget = reply.attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl().toString();
    const QVariant length = reply.header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid())
        facts.declaredLength = length.toLongLong();
    facts.contentEncoding = reply.rawHeader("Content-Encoding").trimmed().toLower();
    return facts;
}

bool ReplyFacts::isWhole(qint64 receivedBytes) const
{
    return hasAllBytes(receivedBytes) && isUnencoded();
}

bool ReplyFacts::hasAllBytes(qint64 receivedBytes) const
{
    return !hasTransportError() && (declaredLength < 0 || receivedBytes == declaredLength);
}

bool ReplyFacts::isUnencoded() const
{
    return contentEncoding.isEmpty() || contentEncoding == "identity";
}

bool ReplyFacts::isRefused() const
{
    return httpStatus >= kFirstErrorStatus;
}

bool ReplyFacts::hasTransportError() const
{
    return error != QNetworkReply::NoError && !(isRefused() && isStatusError(error));
}
