#include "EncodedBody.h"

#include <zlib.h>

#include "ZipExtractor.h"

namespace {

const int kMaxWindowBits = 15;  // zlib's MAX_WBITS, as the formats allow
const int kGzipWrapper = 16;    // added to the window bits: a gzip header and trailer, nothing else
const int kChunkBytes = 64 * 1024;

// The window bits that select the stream format of a coding; 0 when unknown.
int windowBitsOf(const QByteArray& coding)
{
    if (coding == "gzip" || coding == "x-gzip")
        return kGzipWrapper + kMaxWindowBits;
    if (coding == "deflate")
        return kMaxWindowBits;
    return 0;
}

// Why inflate stopped, given what it answered last and the input it left.
EncodedBody::Outcome outcomeAtStop(int result, uInt unreadBytes)
{
    if (result == Z_STREAM_END)
        return unreadBytes == 0 ? EncodedBody::Outcome::Whole : EncodedBody::Outcome::BytesAfterEnd;
    if (result == Z_BUF_ERROR && unreadBytes == 0)
        return EncodedBody::Outcome::CutShort;  // all input read, no end reached
    return EncodedBody::Outcome::Corrupt;
}

}  // namespace

const qint64 EncodedBody::kMaxContentBytes = qint64(VantorLib::ZipExtractor::kMaxUnpackedBytes);

EncodedBody::EncodedBody(const QByteArray& coding, const QByteArray& body, qint64 maxContentBytes)
    : _maxContentBytes(maxContentBytes)
{
    const int windowBits = windowBitsOf(coding);
    if (windowBits == 0)
        return;
    _outcome = decode(windowBits, body);
    if (_outcome != Outcome::Whole)
        _content.clear();
}

// zlib reads at most 4 GiB a call; a QByteArray holds less than 2 GiB.
EncodedBody::Outcome EncodedBody::decode(int windowBits, const QByteArray& body)
{
    z_stream stream{};
    if (inflateInit2(&stream, windowBits) != Z_OK)
        return Outcome::Corrupt;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.constData()));
    stream.avail_in = uInt(body.size());
    char chunk[kChunkBytes];
    int result = Z_OK;
    Outcome outcome = Outcome::Whole;
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = kChunkBytes;
        result = inflate(&stream, Z_NO_FLUSH);
        const int produced = kChunkBytes - int(stream.avail_out);
        if (_content.size() + qint64(produced) > _maxContentBytes) {
            outcome = Outcome::TooLarge;
            break;
        }
        _content.append(chunk, produced);
    }
    if (outcome == Outcome::Whole)
        outcome = outcomeAtStop(result, stream.avail_in);
    inflateEnd(&stream);
    return outcome;
}

QString EncodedBody::failure() const
{
    switch (_outcome) {
    case Outcome::Whole:
        return QString();
    case Outcome::UnknownCoding:
        return QStringLiteral("a coding that is not decoded");
    case Outcome::CutShort:
        return QStringLiteral("its stream ends early");
    case Outcome::Corrupt:
        return QStringLiteral("its stream is corrupt");
    case Outcome::BytesAfterEnd:
        return QStringLiteral("bytes follow the end of its stream");
    case Outcome::TooLarge:
        return QStringLiteral("it decodes to more than %1 bytes").arg(_maxContentBytes);
    }
    return QString();
}
