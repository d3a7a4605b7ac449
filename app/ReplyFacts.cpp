#include "ReplyFacts.h"

#include <QUrl>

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
    return facts;
}

bool ReplyFacts::isWhole(qint64 receivedBytes) const
{
    return error == QNetworkReply::NoError && (declaredLength < 0 || receivedBytes == declaredLength);
}
