#include "ReplyFacts.h"

#include <QUrl>

#include "BodyCeiling.h"
#include "TransferReply.h"

namespace {

const int kFirstRedirectionStatus = 300;
const int kFirstErrorStatus = 400;
const int kNoContentStatus = 204;
const int kNotModifiedStatus = 304;
// The redirections whose target a GET is asked again at: moved
// permanently, found, see other, temporary and permanent redirect. Not 300
// (a choice), 304 (not modified) nor 305 (use a proxy).
const QList<int> kFollowedRedirections = {301, 302, 303, 307, 308};

// The errors Qt derives from an HTTP error status: the content, protocol and
// server errors, and the proxy's demand for credentials (407). The network
// and other proxy errors come from the connection itself.
bool isStatusError(QNetworkReply::NetworkError error)
{
    return (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownServerError) ||
           error == QNetworkReply::ProxyAuthenticationRequiredError;
}

}  // namespace

const QNetworkRequest::Attribute ReplyFacts::kLastChunkAttribute = QNetworkRequest::Attribute(QNetworkRequest::User + 5);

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
    facts.chunked = reply.attribute(kLastChunkAttribute).toBool();
    facts.contentEncoding = reply.rawHeader("Content-Encoding").trimmed().toLower();
    facts.ceiling = BodyCeiling::of(reply.request());
    facts.decodingFailure = reply.attribute(TransferReply::kDecodingFailureAttribute).toString();
    facts.decodingRefused = reply.attribute(TransferReply::kDecodingRefusedAttribute).toBool();
    return facts;
}

bool ReplyFacts::isWhole(qint64 receivedBytes) const
{
    if (!hasAllBytes(receivedBytes))
        return false;
    return (receivedBytes == 0 && isEmptyByItsHead()) || (hasProvenEnd() && isUnencoded());
}

bool ReplyFacts::hasAllBytes(qint64 receivedBytes) const
{
    return !hasTransportError() && (declaredLength < 0 || receivedBytes == declaredLength);
}

bool ReplyFacts::hasProvenEnd() const
{
    return declaredLength >= 0 || chunked || isEmptyByItsHead();
}

bool ReplyFacts::isEmptyByItsHead() const
{
    return httpStatus == kNoContentStatus || httpStatus == kNotModifiedStatus || declaredLength == 0;
}

bool ReplyFacts::isUnencoded() const
{
    return contentEncoding.isEmpty() || contentEncoding == "identity";
}

bool ReplyFacts::isRefused() const
{
    return httpStatus >= kFirstErrorStatus;
}

bool ReplyFacts::isRedirection() const
{
    return httpStatus >= kFirstRedirectionStatus && httpStatus < kFirstErrorStatus;
}

bool ReplyFacts::isFollowedRedirection() const
{
    return kFollowedRedirections.contains(httpStatus) && !redirectTarget.isEmpty();
}

bool ReplyFacts::hasTransportError() const
{
    return error != QNetworkReply::NoError && !(isRefused() && isStatusError(error));
}
