#pragma once
#include <QByteArray>
#include <QString>
#include <QUrl>
#include <stdexcept>

// A plain HTTP/1.1 client that puts files at a web service on one
// keep-alive connection, each request (headers and body) in a single
// write on a socket without Nagle's delay: what a service upload costs
// without an application around it. Plain http on loopback only.
// One thread; every wait is bounded.
class PlainUploadClient {
public:
    // Connects to origin's host and port; throws std::runtime_error when it cannot.
    PlainUploadClient(const QUrl& origin, const QByteArray& authorization);
    ~PlainUploadClient();
    PlainUploadClient(const PlainUploadClient&) = delete;
    PlainUploadClient& operator=(const PlainUploadClient&) = delete;

    // PUTs bytes at path (from the root, "/v2/users/…") and reads the whole reply;
    // throws std::runtime_error when the service does not answer 2xx.
    void put(const QString& path, const QByteArray& bytes);

private:
    void sendAll(const QByteArray& bytes);
    // Reads until `wanted` bytes are held; throws on close or time-out.
    void fill(int wanted);
    int replyStatus();

    int _socket = -1;
    QUrl _base;
    QByteArray _authorization;
    QByteArray _held;
};
