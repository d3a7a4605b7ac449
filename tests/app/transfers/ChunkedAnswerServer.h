#pragma once
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

// A loopback HTTP server (127.0.0.1, a free port) that answers every GET
// with the answer named by the first segment of its path
// ("/<answer>/..."): a head, then pieces of the body written one after the
// other (each after a pause, if it has one), then the end of the
// connection: a close, a reset (RST), or a close some time after the last
// piece. Each connection is served on a thread of its own, one request per
// connection, every wait bounded; the destructor stops and joins them all.
// Any thread.
class ChunkedAnswerServer {
public:
    enum class End { Close, Reset, CloseLater };
    struct Piece {
        QByteArray bytes;
        int pauseBeforeMs = 0;
    };
    struct Answer {
        QByteArray head;  // status line and headers, without the blank line
        QList<Piece> pieces;
        End end = End::Close;
        int closeAfterMs = 0;  // End::CloseLater
    };

    explicit ChunkedAnswerServer(QHash<QByteArray, Answer> answers);
    ~ChunkedAnswerServer();
    ChunkedAnswerServer(const ChunkedAnswerServer&) = delete;
    ChunkedAnswerServer& operator=(const ChunkedAnswerServer&) = delete;

    bool isListening() const { return _listener >= 0; }
    // "http://127.0.0.1:<port>/<answer>/<rest>"
    QString url(const QByteArray& answer, const QString& rest) const;

private:
    void acceptLoop();
    void serve(int connection);
    QByteArray readHead(int connection);
    void send(int connection, const Answer& answer);

    const QHash<QByteArray, Answer> _answers;
    int _listener = -1;
    quint16 _port = 0;
    std::atomic<bool> _stopping{false};
    std::thread _acceptor;
    struct Serving {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    void joinServed(bool all);
    std::vector<Serving> _serving;  // the acceptor's, then the destructor's
};
