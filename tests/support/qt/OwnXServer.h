#pragma once
#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <vector>

// An X server of a test's own (Xvfb, no TCP listener) on a display number
// that no X server of this machine holds. Started by the constructor, ended
// by the destructor. It keeps an audit of its clients' connections.
//
// Resetting: as Xvfb starts by default, it resets when its last client
// leaves (a connection that comes in that moment is refused); otherwise it
// is started with -noreset.
class OwnXServer {
public:
    enum class Reset { WhenLastClientLeaves, Never };

    explicit OwnXServer(Reset reset = Reset::Never);
    ~OwnXServer();
    OwnXServer(const OwnXServer&) = delete;
    OwnXServer& operator=(const OwnXServer&) = delete;

    // ":<n>"; empty when it did not start in time.
    QString display() const { return _display; }
    // This process's environment, with the display of this server, which
    // Qt is told to use (whatever the session would choose).
    QProcessEnvironment environment() const { return environmentOn(_display); }
    // This process's environment, with Qt told to use that X display.
    static QProcessEnvironment environmentOn(const QString& display);

    // Ends the server (SIGTERM) and waits for it, as a logout that ends the
    // display first.
    void end();

    // Waits until a first client has connected, at most the hang limit;
    // false when none did.
    bool waitForClient();

    // The number of clients connected after each connection and departure
    // the server has audited so far, in order ({1, 0} for one client that
    // came and left).
    std::vector<int> clientCounts();

    // A display number that no X server of this machine holds, nor seems
    // about to.
    static QString unusedDisplayNumber();

private:
    // Starts Xvfb on a number that seems free; _display stays empty when it
    // did not start (the number was taken meanwhile).
    void start(Reset reset);

    QProcess _server;
    QString _display;
    QByteArray _audit;
};
