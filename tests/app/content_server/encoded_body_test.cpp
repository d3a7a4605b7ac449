#include <gtest/gtest.h>
#include <zlib.h>

#include "EncodedBody.h"
#include "support/qt/QtPrinters.h"

namespace {

using Outcome = EncodedBody::Outcome;

const int kGzip = 16 + 15;  // window bits: gzip wrapper
const int kZlib = 15;       // zlib wrapper, what HTTP calls deflate
const int kRaw = -15;       // no wrapper at all

QByteArray compressed(const QByteArray& content, int windowBits)
{
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
    QByteArray out(int(deflateBound(&stream, uLong(content.size()))) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.constData()));
    stream.avail_in = uInt(content.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(int(stream.total_out));
    deflateEnd(&stream);
    return out;
}

// Varied enough that the stream spans several deflate blocks and output chunks.
QByteArray sampleContent()
{
    QByteArray bytes;
    for (unsigned i = 0; i < 300000; ++i)
        bytes.append(char((i * 7919u) % 251u ^ (i >> 9)));
    return bytes;
}

QByteArray withByteInverted(QByteArray bytes, int at)
{
    bytes[at] = char(~bytes[at]);
    return bytes;
}

}  // namespace

TEST(EncodedBodyTest, only_a_stream_that_ends_exactly_where_the_body_ends_is_whole)
{
    const QByteArray content = sampleContent();
    const QByteArray gzip = compressed(content, kGzip);
    const QByteArray zlib = compressed(content, kZlib);
    const struct {
        const char* what;
        QByteArray coding;
        QByteArray body;
        Outcome outcome;
    } rows[] = {
        {"gzip", "gzip", gzip, Outcome::Whole},
        {"x-gzip", "x-gzip", gzip, Outcome::Whole},
        {"deflate, a zlib stream", "deflate", zlib, Outcome::Whole},
        {"empty content", "gzip", compressed(QByteArray(), kGzip), Outcome::Whole},
        {"no bytes at all", "gzip", QByteArray(), Outcome::CutShort},
        {"gzip header only", "gzip", gzip.left(10), Outcome::CutShort},
        {"gzip cut mid-stream", "gzip", gzip.left(gzip.size() / 2), Outcome::CutShort},
        {"gzip without its last trailer byte", "gzip", gzip.left(gzip.size() - 1), Outcome::CutShort},
        {"deflate without its checksum", "deflate", zlib.left(zlib.size() - 4), Outcome::CutShort},
        {"gzip with a byte of its data inverted", "gzip", withByteInverted(gzip, gzip.size() / 2), Outcome::Corrupt},
        {"gzip with its length inverted", "gzip", withByteInverted(gzip, gzip.size() - 1), Outcome::Corrupt},
        {"a zlib stream named gzip", "gzip", zlib, Outcome::Corrupt},
        {"a raw deflate stream named deflate", "deflate", compressed(content, kRaw), Outcome::Corrupt},
        {"plain bytes named gzip", "gzip", content, Outcome::Corrupt},
        {"gzip and a byte more", "gzip", gzip + "x", Outcome::BytesAfterEnd},
        {"deflate and garbage", "deflate", zlib + "garbage", Outcome::BytesAfterEnd},
        {"two gzip members", "gzip", gzip + gzip, Outcome::BytesAfterEnd},
        {"br", "br", gzip, Outcome::UnknownCoding},
        {"compress", "compress", gzip, Outcome::UnknownCoding},
        {"a list of codings", "gzip, gzip", gzip, Outcome::UnknownCoding},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const EncodedBody body(row.coding, row.body);
        EXPECT_EQ(int(body.outcome()), int(row.outcome));
        EXPECT_EQ(body.isWhole(), row.outcome == Outcome::Whole);
        EXPECT_EQ(body.failure().isEmpty(), row.outcome == Outcome::Whole);
        if (row.outcome == Outcome::Whole)
            EXPECT_EQ(body.content(), row.what == std::string("empty content") ? QByteArray() : content);
        else
            EXPECT_TRUE(body.content().isEmpty());
    }
}

// A small body may decode to far more than it is: content beyond the
// ceiling is refused, and none of it is kept.
TEST(EncodedBodyTest, content_beyond_the_ceiling_is_refused)
{
    const QByteArray zeros(8 * 1024 * 1024, '\0');
    const QByteArray bomb = compressed(zeros, kGzip);
    ASSERT_LT(bomb.size(), 64 * 1024);
    const struct {
        qint64 ceiling;
        Outcome outcome;
    } rows[] = {
        {zeros.size(), Outcome::Whole},
        {zeros.size() - 1, Outcome::TooLarge},
        {1024 * 1024, Outcome::TooLarge},
        {0, Outcome::TooLarge},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.ceiling);
        const EncodedBody body("gzip", bomb, row.ceiling);
        EXPECT_EQ(int(body.outcome()), int(row.outcome));
        EXPECT_EQ(body.content().size(), row.outcome == Outcome::Whole ? zeros.size() : 0);
    }
    const EncodedBody refused("gzip", bomb, 1024);
    EXPECT_EQ(refused.failure(), "it decodes to more than 1024 bytes");
    EXPECT_EQ(EncodedBody::kMaxContentBytes, qint64(512) * 1024 * 1024);
}
