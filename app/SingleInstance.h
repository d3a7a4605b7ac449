#pragma once
#include <QLocalServer>
#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QLockFile>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

// One running instance per user. The first process to take the lock file
// in the user's runtime folder listens on a local socket beside it; a later
// start sends its message there and learns that it was received. The lock
// decides once: a start that finds it taken never runs as the instance,
// even when the holder does not listen yet (it waits for the socket) or
// does not answer in time (it ends). Lock and
// socket live at full paths in a folder that only the user may enter
// ($XDG_RUNTIME_DIR), so no other user can take the name or hear the
// message. When that folder is missing or open to others, the process runs
// on its own and says so in the log.
//
// GUI thread only (sendMessage() may also run on a thread of its own, on
// an object made there, as a second process would). Wire protocol: one
// UTF-8 line from the sender, answered with the line "ok".
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // folder: where the lock and socket live; empty: the user's runtime folder.
    explicit SingleInstance(QObject* parent = nullptr, const QString& folder = QString());
    ~SingleInstance() override;

    // True when this process holds the lock and listens (it is the running instance).
    bool isPrimary() const { return _server.isListening(); }
    // True when another process held the lock: this start is a later one,
    // whether or not that process answers.
    bool isLaterStart() const { return _lockedElsewhere; }
    QString socketPath() const { return _socketPath; }
    // Where the running instance listens when its folder is folder.
    static QString socketPathIn(const QString& folder);

    // Sends message to the running instance and waits at most timeoutMs
    // in all for its socket (it may have taken the lock a moment ago and
    // not listen yet) and for its answer; false when no other instance
    // runs or none answered.
    bool sendMessage(const QString& message, int timeoutMs);

    // The window to bring forward when a message arrives (with activateOnMessage).
    void setActivationWindow(QWidget* window, bool activateOnMessage = true);
    QWidget* activationWindow() const { return _window; }

signals:
    void messageReceived(QString message);

private slots:
    void SLOT_newConnection();
    void SLOT_readMessage();

private:
    static QString privateRuntimeFolder(const QString& folder);
    void listen();
    static bool connectWithin(QLocalSocket& socket, const QString& path, const QDeadlineTimer& deadline);
    void activateWindow();

    QString _socketPath;
    std::unique_ptr<QLockFile> _lock;
    QLocalServer _server;
    QPointer<QWidget> _window;
    bool _activateOnMessage = false;
    bool _lockedElsewhere = false;
};
