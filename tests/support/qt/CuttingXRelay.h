#pragma once
#include <QProcessEnvironment>
#include <QString>
#include <atomic>
#include <thread>
#include <vector>

#include "support/qt/OwnXServer.h"

// A display in front of an X server of a test's own that goes at a chosen
// moment of a client's start, as if the server went then: it relays every
// connection to the server and, once the client of the chosen connection
// (1 for the first) has sent more than the chosen number of bytes, it ends
// every connection it relays, the first first, and stops listening, without
// passing those bytes on.
//
// It listens where a local X client looks first: the abstract socket of a
// display number that no server holds. Its own thread relays; it is made,
// asked and ended on the test's thread.
class CuttingXRelay {
public:
    CuttingXRelay(const QString& serverDisplay, int connection, long long bytes);
    ~CuttingXRelay();
    CuttingXRelay(const CuttingXRelay&) = delete;
    CuttingXRelay& operator=(const CuttingXRelay&) = delete;

    // ":<n>"; empty when it could not listen.
    QString display() const { return _display; }
    // This process's environment with the relay's display, which Qt is told
    // to use.
    QProcessEnvironment environment() const { return OwnXServer::environmentOn(_display); }
    // Whether the chosen connection came and was cut.
    bool hasCut() const { return _cut; }

private:
    struct Relayed {
        int number;  // 1 for the first connection
        int client;
        int server;
        long long sent;  // by the client
    };

    bool listen(const QString& number);
    void stopListening();
    void relay();
    void accept();
    // False when the pair ended or was cut.
    bool pass(Relayed& relayed, bool fromClient);
    void cutAll();

    const std::string _serverSocket;
    const int _connection;
    const long long _bytes;
    QString _display;
    int _listener = -1;
    std::vector<Relayed> _relayed;  // on the relay's thread
    int _accepted = 0;              // on the relay's thread
    int _wake[2] = {-1, -1};
    std::atomic<bool> _cut{false};
    std::thread _thread;
};
