#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>

// Zip archives made at run time for the tests: plain files, folders (a name
// ending in "/") and symbolic links, with Unix mode bits.
struct ZipEntry {
    QString name;
    QByteArray data;
    bool link = false;
    // Unix mode bits of a plain file entry (0644 when 0).
    quint32 mode = 0;
};

inline bool makeZip(const QString& path, const QList<ZipEntry>& entries, int method = Z_DEFLATED)
{
    const quint32 unixLink = 0120777u << 16;
    const quint32 unixFile = 0100644u << 16;
    const quint32 unixDir = 040755u << 16;
    QuaZip zip(path);
    zip.setOsCode(3);  // Unix, so that the mode bits count
    if (!zip.open(QuaZip::mdCreate))
        return false;
    for (const ZipEntry& entry : entries) {
        QuaZipNewInfo info(entry.name);
        const quint32 fileMode = entry.mode ? (0100000u | entry.mode) << 16 : unixFile;
        info.externalAttr = entry.link ? unixLink : entry.name.endsWith('/') ? unixDir : fileMode;
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::WriteOnly, info, nullptr, 0, method))
            return false;
        file.write(entry.data);
        file.close();
        if (file.getZipError() != ZIP_OK)
            return false;
    }
    zip.close();
    return zip.getZipError() == ZIP_OK;
}

// A zip bomb made cheaply: each entry's data is a real deflate stream of
// inflatedMiB MiB of zero bytes (one compressed MiB repeated), recorded
// with declaredBytes as its size, so that an entry can also lie about its
// size. The check sum is the true one of the zeros.
struct BombEntry {
    QString name;
    quint64 inflatedMiB;
    quint64 declaredBytes;
};

inline bool makeZipBomb(const QString& path, const QList<BombEntry>& entries)
{
    const QByteArray zeros(1024 * 1024, '\0');
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    QByteArray block(64 * 1024, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
    stream.avail_in = uInt(zeros.size());
    stream.next_out = reinterpret_cast<Bytef*>(block.data());
    stream.avail_out = uInt(block.size());
    deflate(&stream, Z_FULL_FLUSH);  // byte-aligned, history reset: the block can be repeated
    block.truncate(block.size() - int(stream.avail_out));
    QByteArray end(16, '\0');
    stream.next_out = reinterpret_cast<Bytef*>(end.data());
    stream.avail_out = uInt(end.size());
    deflate(&stream, Z_FINISH);
    end.truncate(end.size() - int(stream.avail_out));
    deflateEnd(&stream);

    QuaZip zip(path);
    zip.setZip64Enabled(true);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    for (const BombEntry& entry : entries) {
        uLong crc = crc32(0, nullptr, 0);
        for (quint64 i = 0; i < entry.inflatedMiB; ++i)
            crc = crc32(crc, reinterpret_cast<const Bytef*>(zeros.constData()), uInt(zeros.size()));
        QuaZipNewInfo info(entry.name);
        info.uncompressedSize = entry.declaredBytes;
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::WriteOnly, info, nullptr, quint32(crc), Z_DEFLATED, Z_BEST_COMPRESSION, true))
            return false;
        for (quint64 i = 0; i < entry.inflatedMiB; ++i)
            file.write(block);
        file.write(end);
        file.close();
        if (file.getZipError() != ZIP_OK)
            return false;
    }
    zip.close();
    return zip.getZipError() == ZIP_OK;
}
