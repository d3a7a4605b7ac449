/*
 * Wraps a chain of hop replies behind one QNetworkReply. take() attaches a hop's signals; drop()
 * detaches the hop, aborts it and schedules its deletion; follow() swaps in the next hop that the
 * manager sends. Headers and status reach the caller once, from the hop that ends the chain,
 * guarded by _metaDataTaken. Body bytes either gather in _body when a ceiling applies or pass
 * straight from the hop through readData(). Every end goes through finish(), and isFinished()
 * turns a second end into a no-op.
 */
#include "TransferReply.h"

#include <QtConcurrent>

#include "BinaryTransferManager.h"
#include "BodyCeiling.h"
#include "ConnectionChain.h"
#include "EncodedBody.h"
#include "LoggedAddress.h"
#include "Logger.h"
#include "ReplyFacts.h"
#include "ServiceKeyGuard.h"
#include "ServiceKeyScope.h"

using VantorLib::Logger;

// The count is checked before each follow: after five follows _redirections is 5, so a sixth
// redirect hop ends the reply instead of being followed.
const int TransferReply::kMaxRedirections = 5;
// These attributes lie in Qt's user range, which Qt's own attributes never take.
const QNetworkRequest::Attribute TransferReply::kDecodingFailureAttribute =
    QNetworkRequest::Attribute(QNetworkRequest::User + 3);
const QNetworkRequest::Attribute TransferReply::kDecodingRefusedAttribute =
    QNetworkRequest::Attribute(QNetworkRequest::User + 4);

namespace {

// How far a hop reads ahead of a reply that holds its body.
const qint64 kHopBufferBytes = 1024 * 1024;

}  // namespace

TransferReply::TransferReply(QNetworkReply* firstHop, const QNetworkRequest& request,
                             BinaryTransferManager* manager)
    : QNetworkReply(manager), _manager(manager), _chainRequest(request), _ceiling(BodyCeiling::of(request)),
      _holding(_ceiling >= 0)
{
    setRequest(request);
    setUrl(request.url());
    setOperation(QNetworkAccessManager::GetOperation);
    // The device is opened before the first hop is taken, so readData is reachable as soon as the
    // hop signals readyRead.
    QIODevice::open(QIODevice::ReadOnly);
    take(firstHop);
}

// Deleted with its manager, the hop goes too, by the manager's own hand.
TransferReply::~TransferReply()
{
    // QPointer turns null when the hop was already deleted or dropped, so drop() never touches a
    // freed hop.
    if (_hop)
        drop();
}

void TransferReply::take(QNetworkReply* hop)
{
    _hop = hop;
    // A holding reply drains the hop itself, so it lets the hop read ahead a fixed amount. A
    // streaming reply passes the caller's limit on.
    hop->setReadBufferSize(_holding ? kHopBufferBytes : readBufferSize());
    ConnectionChain chain;
    chain.connect(hop, SIGNAL(metaDataChanged()), this, SLOT(SLOT_hopMetaDataChanged()))
        .connect(hop, SIGNAL(readyRead()), this, SLOT(SLOT_hopReadyRead()))
        .connect(hop, SIGNAL(downloadProgress(qint64,qint64)), this, SLOT(SLOT_hopDownloadProgress(qint64,qint64)))
        .connect(hop, SIGNAL(sslErrors(QList<QSslError>)), this, SLOT(SLOT_hopSslErrors(QList<QSslError>)))
        .connect(hop, SIGNAL(finished()), this, SLOT(SLOT_hopFinished()));
    if (!chain.ok())
        Logger::write(QStringLiteral(" ERROR: Could not follow a transfer's reply: it may never be answered."));
}

void TransferReply::drop()
{
    QNetworkReply* hop = _hop;
    _hop = nullptr;
    // Clearing _hop and disconnecting before abort() keeps the hop's own finished() from reaching
    // SLOT_hopFinished. deleteLater, not delete, because drop() can run inside a slot called by
    // this very hop.
    disconnect(hop, nullptr, this, nullptr);
    if (hop->isRunning())
        hop->abort();
    hop->deleteLater();
}

// False when the body went past the ceiling: the reply has failed.
bool TransferReply::takeBody()
{
    if (!_holding)
        return true;
    _body.append(_hop->readAll());
    // The new chunk is appended before the check, so the running total decides. A chunk that
    // passes the ceiling fails the whole reply.
    if (!BodyCeiling::isPassed(_ceiling, _body.size()))
        return true;
    failPastCeiling();
    return false;
}

bool TransferReply::isFollowed(const QNetworkReply& hop) const
{
    // A hop that errored is never followed, even with a redirect status, so its error ends the
    // reply.
    return hop.error() == NoError && ReplyFacts::of(hop).isFollowedRedirection();
}

void TransferReply::SLOT_hopMetaDataChanged()
{
    if (isFollowed(*_hop))
        return;
    const QVariant length = _hop->header(QNetworkRequest::ContentLengthHeader);
    // A declared length past the ceiling fails the reply before any body byte is read.
    if (length.isValid() && BodyCeiling::isPassed(_ceiling, length.toLongLong()))
        return failPastCeiling();
    copyMetaData(*_hop);
    emit metaDataChanged();
}

// A hop that is followed brings its body for nobody: it is read away.
void TransferReply::SLOT_hopReadyRead()
{
    if (isFollowed(*_hop))
        _hop->readAll();
    else if (takeBody())
        emit readyRead();
}

void TransferReply::SLOT_hopDownloadProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    // This check comes before isFollowed, so even a redirect hop that sends too much fails the
    // chain.
    if (BodyCeiling::isPassed(_ceiling, bytesReceived))
        return failPastCeiling();
    if (!isFollowed(*_hop))
        emit downloadProgress(bytesReceived, bytesTotal);
}

void TransferReply::SLOT_hopSslErrors(QList<QSslError> errors)
{
    emit sslErrors(errors);
}

void TransferReply::SLOT_hopFinished()
{
    // Nothing happens for a reply that already ended, a dropped hop, or a hop that does not yet
    // report itself finished.
    if (isFinished() || !_hop || !_hop->isFinished())
        return;
    if (isFollowed(*_hop)) {
        // Without a manager (the QPointer is null) the chain cannot go on, and it ends as if there
        // were too many redirections.
        if (_redirections < kMaxRedirections && _manager)
            return follow();
        Logger::write(QStringLiteral("Too many redirections (") + QString::number(_redirections) +
                      QStringLiteral(") for ") + LoggedAddress::of(url()));
        copyMetaData(*_hop);
        return finish(TooManyRedirectsError, QStringLiteral("Too many redirections"));
    }
    copyMetaData(*_hop);
    // The last-chunk attribute is copied on its own because copyMetaData carries only status,
    // reason and redirect target.
    setAttribute(ReplyFacts::kLastChunkAttribute, _hop->attribute(ReplyFacts::kLastChunkAttribute));
    // The last bytes may still be unread in the hop. If this fails, the reply has already
    // finished.
    if (!takeBody())
        return;
    const ReplyFacts facts = ReplyFacts::of(*this);
    // Only a clean hop with a held, non-empty, coded body is decoded. An error, a streamed body or
    // an empty body finishes as it is.
    if (_hop->error() == NoError && _holding && !_body.isEmpty() && !facts.isUnencoded())
        return startDecoding(facts.contentEncoding);
    finish(_hop->error(), _hop->errorString());
}

// The hop has nothing more to give; the decoder works on a shared copy of
// the coded body, which an abort leaves to it.
void TransferReply::startDecoding(const QByteArray& coding)
{
    drop();
    // The worker captures copies of the coding, the body and the limit, never this, so deleting
    // the watcher leaves the worker nothing of the reply's to touch.
    const QByteArray coded = _body;
    const qint64 limit = BodyCeiling::decodedCeiling(_ceiling);
    _decoding = new QFutureWatcher<QSharedPointer<EncodedBody>>(this);
    if (!connect(_decoding, SIGNAL(finished()), this, SLOT(SLOT_decoded())))
        Logger::write(QStringLiteral(" ERROR: Could not follow a reply's decoding: it will not be answered."));
    _decoding->setFuture(QtConcurrent::run(
        [coding, coded, limit] { return QSharedPointer<EncodedBody>::create(coding, coded, limit); }));
}

void TransferReply::SLOT_decoded()
{
    const QSharedPointer<EncodedBody> decoded = _decoding->result();
    // The watcher is deleted later because this slot runs from the watcher's own finished()
    // signal.
    _decoding->deleteLater();
    _decoding = nullptr;
    if (isFinished())
        return;
    if (decoded->isWhole()) {
        _body = decoded->content();
        // Clearing Content-Encoding and resetting Content-Length make the headers describe the
        // decoded body the caller will read.
        setRawHeader("Content-Encoding", QByteArray());
        setHeader(QNetworkRequest::ContentLengthHeader, _body.size());
    } else {
        // A failed decode still ends with NoError: the coded body stays readable, and the
        // attributes say why it was not decoded.
        setAttribute(kDecodingFailureAttribute, decoded->failure());
        setAttribute(kDecodingRefusedAttribute, decoded->isRefusal());
    }
    finish(NoError, QString());
}

void TransferReply::follow()
{
    // A relative redirect target is resolved against the hop's own address.
    const QUrl target = _hop->url().resolved(_hop->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl());
    Logger::write(QStringLiteral("Redirected from ") + LoggedAddress::of(_hop->url()) +
                  QStringLiteral(" to ") + LoggedAddress::of(target));
    ++_redirections;
    const QNetworkRequest next = nextHop(target);
    drop();
    take(_manager->sendRedirectionHop(next));
}

// A hop outside the services goes without the key (the guard keeps it off
// and logs it), and so does every hop after it.
QNetworkRequest TransferReply::nextHop(const QUrl& target)
{
    QNetworkRequest next(_chainRequest);
    next.setUrl(target);
    if (!ServiceKeyScope::allows(target)) {
        _chainRequest = ServiceKeyGuard::withoutKey(_chainRequest);
    } else if (!_keylessReturnLogged && ServiceKeyGuard::holdsKey(request()) &&
               !ServiceKeyGuard::holdsKey(_chainRequest)) {
        _keylessReturnLogged = true;
        Logger::write(QStringLiteral("A redirection came back to ") + ServiceKeyScope::originOf(target) +
                      QStringLiteral(" without the application key: the redirections had left the services."));
    }
    return next;
}

void TransferReply::copyMetaData(const QNetworkReply& hop)
{
    if (_metaDataTaken)
        return;
    _metaDataTaken = true;
    for (const QNetworkReply::RawHeaderPair& header : hop.rawHeaderPairs())
        setRawHeader(header.first, header.second);
    // Each attribute is copied only when the hop set it, so an unset one stays unset on the reply.
    for (QNetworkRequest::Attribute attribute :
         {QNetworkRequest::HttpStatusCodeAttribute, QNetworkRequest::HttpReasonPhraseAttribute,
          QNetworkRequest::RedirectionTargetAttribute}) {
        const QVariant value = hop.attribute(attribute);
        if (value.isValid())
            setAttribute(attribute, value);
    }
}

void TransferReply::failPastCeiling()
{
    if (isFinished())
        return;
    BodyCeiling::writeExceeded(url(), _ceiling);
    // Metadata is copied while the hop still exists, then the held body and offset are cleared so
    // nothing of the oversized body can be read.
    copyMetaData(*_hop);
    drop();
    _body.clear();
    _readOffset = 0;
    finish(UnknownContentError, QStringLiteral("The reply's body is too large"));
}

void TransferReply::finish(NetworkError error, const QString& text)
{
    // The error is set before setFinished and the signals, so handlers of errorOccurred and
    // finished() already see it.
    if (error != NoError)
        setError(error, text);
    setFinished(true);
    if (error != NoError)
        emit errorOccurred(error);
    emit finished();
}

void TransferReply::abort()
{
    if (isFinished())
        return;
    if (_hop)
        drop();
    // Deleting the watcher drops its finished() signal, so SLOT_decoded never runs. The decode
    // still runs to the end on its copies, and its result goes nowhere.
    delete _decoding;
    _decoding = nullptr;
    finish(OperationCanceledError, QStringLiteral("Operation canceled"));
    // close() comes after finish(), so directly connected handlers of finished() still find the
    // device open.
    close();
}

void TransferReply::setReadBufferSize(qint64 size)
{
    QNetworkReply::setReadBufferSize(size);
    // A holding reply keeps the hop at its fixed read-ahead. Only a streaming reply passes the
    // caller's size on to the hop.
    if (_hop && !_holding)
        _hop->setReadBufferSize(size);
}

qint64 TransferReply::bytesAvailable() const
{
    const qint64 unread = _holding ? _body.size() - _readOffset : (_hop ? _hop->bytesAvailable() : 0);
    return QNetworkReply::bytesAvailable() + unread;
}

qint64 TransferReply::readData(char* data, qint64 maxSize)
{
    qint64 count = 0;
    if (_holding) {
        count = qMin(maxSize, _body.size() - _readOffset);
        // Example: 10 bytes held, offset 4, maxSize 100. count is 6 and the offset reaches 10.
        memcpy(data, _body.constData() + _readOffset, size_t(count));
        _readOffset += count;
    } else if (_hop) {
        count = _hop->read(data, maxSize);
    }
    if (count <= 0)
        return isFinished() ? -1 : 0;
    return count;
}
