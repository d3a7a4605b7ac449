/*
 * Keeps each transfer's body ceiling as a request attribute and derives from it the decoding
 * bound, the passed test and the log line for a body past it.
 */
#include "BodyCeiling.h"

#include "Logger.h"
#include "LoggedAddress.h"

namespace {

// The ceiling's attribute; BinaryTransferManager marks a redirection's hop with the next user
// slot, so the two never clash.
const QNetworkRequest::Attribute kCeilingAttribute = QNetworkRequest::Attribute(QNetworkRequest::User + 1);
const qint64 kMebibyte = 1024 * 1024;

}  // namespace

const qint64 BodyCeiling::kUploadAnswerBytes = kMebibyte;
const qint64 BodyCeiling::kReadBytes = 64 * kMebibyte;
const qint64 BodyCeiling::kFirmwareBytes = 256 * kMebibyte;
const qint64 BodyCeiling::kSelfUpdateBytes = 512 * kMebibyte;
const qint64 BodyCeiling::kDecodedBytes = 64 * kMebibyte;

void BodyCeiling::set(QNetworkRequest& request, qint64 bytes)
{
    request.setAttribute(kCeilingAttribute, bytes);
}

qint64 BodyCeiling::of(const QNetworkRequest& request)
{
    const QVariant ceiling = request.attribute(kCeilingAttribute);
    // A request without the attribute reads as -1, which isPassed() never counts as passed.
    return ceiling.isValid() ? ceiling.toLongLong() : -1;
}

qint64 BodyCeiling::decodedCeiling(qint64 ceiling)
{
    // No ceiling decodes up to kDecodedBytes, otherwise the smaller wins: a 1 MiB ceiling decodes
    // 1 MiB, a 256 MiB one only 64 MiB.
    return ceiling < 0 ? kDecodedBytes : qMin(ceiling, kDecodedBytes);
}

void BodyCeiling::writeExceeded(const QUrl& url, qint64 ceiling)
{
    VantorLib::Logger::write(QStringLiteral("Dropped the reply from ") + LoggedAddress::of(url) +
                             QStringLiteral(": its body is larger than ") + QString::number(ceiling) +
                             QStringLiteral(" bytes, the most this transfer keeps."));
}
