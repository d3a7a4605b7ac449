#pragma once
#include <QByteArray>
#include <QString>

// The content of a body that a server sent with a content coding, decoded
// in memory. It is whole only when the decoder reaches the end of the
// coded stream exactly where the body ends: a stream cut short, a corrupt
// one, bytes after its end, or content beyond the ceiling are failures, and
// then nothing of the content is kept.
//
// Decodes "gzip" and its old name "x-gzip" (a gzip stream of one member),
// and "deflate" (a zlib stream, as HTTP defines it); any other coding, or
// a list of codings, is refused as unknown.
//
// Plain computation on the caller's thread; the object is immutable once
// made.
class EncodedBody {
public:
    enum class Outcome { Whole, UnknownCoding, CutShort, Corrupt, BytesAfterEnd, TooLarge };

    // The most a body may decode to: as much as the archives that these
    // downloads bring are allowed to unpack to, so that a small body cannot
    // fill the computer's memory.
    static const qint64 kMaxContentBytes;

    EncodedBody(const QByteArray& coding, const QByteArray& body, qint64 maxContentBytes = kMaxContentBytes);

    Outcome outcome() const { return _outcome; }
    bool isWhole() const { return _outcome == Outcome::Whole; }
    // Whether the body is not taken as it is (a coding that is not decoded,
    // content beyond the ceiling), rather than not whole.
    bool isRefusal() const { return _outcome == Outcome::UnknownCoding || _outcome == Outcome::TooLarge; }
    // The decoded content; empty unless whole.
    const QByteArray& content() const { return _content; }
    // Why the body is not whole, for a log line; empty when it is.
    QString failure() const;

private:
    Outcome decode(int windowBits, const QByteArray& body);

    qint64 _maxContentBytes;
    Outcome _outcome = Outcome::UnknownCoding;
    QByteArray _content;
};
