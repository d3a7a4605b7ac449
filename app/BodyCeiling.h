#pragma once
#include <QNetworkRequest>
#include <QUrl>

// How much of a reply body a bridge transfer may hold in memory, by what it
// fetches. The transfer's request carries its ceiling (set()); the bridge's
// manager fails a reply whose body goes past it as soon as it does
// (TransferReply, CurlReply), with one log line (writeExceeded), and
// a coded body is decoded up to it at most, so that a small compressed body
// cannot fill the memory nor hold the GUI thread (decodedCeiling()). A
// request without a ceiling is a download streamed to a file, bounded by
// its own rules.
//
// A plain set of rules; any thread.
class BodyCeiling {
public:
    // The service answers an upload with a short text.
    static const qint64 kUploadAnswerBytes;
    // A file for the device or the page: the protobuf runtime parses no
    // more than 64 MiB in one stream either.
    static const qint64 kReadBytes;
    // A firmware package, held whole until it is handed to the device.
    static const qint64 kFirmwareBytes;
    // A library or installer of the application's own update.
    static const qint64 kSelfUpdateBytes;
    // The most a coded body is decoded to, whatever its kind allows: about
    // a tenth of a second of the GUI thread's time.
    static const qint64 kDecodedBytes;

    static void set(QNetworkRequest& request, qint64 bytes);
    // The request's ceiling; -1 when it has none.
    static qint64 of(const QNetworkRequest& request);
    static qint64 decodedCeiling(qint64 ceiling);
    static bool isPassed(qint64 ceiling, qint64 bytes) { return ceiling >= 0 && bytes > ceiling; }
    // "Dropped the reply from <address>: its body is larger than <n> bytes,
    // the most this transfer keeps."
    static void writeExceeded(const QUrl& url, qint64 ceiling);
};
