#pragma once
#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "LostDisplayFault.h"
#include "LostDisplayInXlib.h"

class DisplayCheck;

// Where Qt would abort while its platform sets itself up, or because the X
// display went after the start-up's check passed: Corvane ends through
// exit(1) after one line on the standard error instead, as at any other
// loss of its display (ApplicationEnd stops what runs first).
//
// A fatal message of Qt once the display has gone (before Qt's connection,
// while Qt's X platform sets itself up, while the first window is made, or
// later: "could not connect to display", "failed to compile a keymap", "no
// Qt platform plugin could be initialized", ...) gives way to the display's
// one line. Any other fatal message that comes before platformReady() (no
// platform plugin sets itself up, a keymap that cannot be made) is Qt's
// message on one line, after a line's start that names the platforms Qt
// tried. One that comes later, while the display still answers, is Qt's
// own: shown, and it aborts as it would without this.
//
// Where Qt's X platform faults while it sets itself up because the display
// went meanwhile, the same one line and status 1 (LostDisplayFault); where
// Xlib would end the process with its own message as the display goes
// while Qt opens it, or after Qt's warning that the X11 connection broke
// while it sets itself up, too (LostDisplayInXlib).
//
// While the platform sets itself up, Qt's other messages are held back:
// the one line replaces them when the set-up fails, and they are shown as
// they came otherwise.
//
// One object at a time, made on main()'s thread before the QApplication and
// kept until main() returns: it installs Qt's message handler and puts the
// previous one back when it goes. Messages may come on any thread.
class PlatformFailure {
public:
    explicit PlatformFailure(const DisplayCheck& display);
    ~PlatformFailure();
    PlatformFailure(const PlatformFailure&) = delete;
    PlatformFailure& operator=(const PlatformFailure&) = delete;

    // Qt's platform is set up: the messages held back are shown, and later
    // ones go out at once; a fatal one is Qt's own from here on, and so is a
    // fault.
    void platformReady();

private:
    struct Message {
        QtMsgType type;
        QByteArray file;
        int line;
        QByteArray function;
        QByteArray category;
        QString text;
    };

    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text);
    // True when the message was held back.
    bool hold(QtMsgType type, const QMessageLogContext& context, const QString& text);
    void showHeld();
    void show(const Message& message) const;
    [[noreturn]] void endForLostDisplay() const;
    [[noreturn]] void endForFailedSetUp(const QString& fatalMessage) const;
    [[noreturn]] static void endWith(const std::string& line);

    const DisplayCheck& _display;
    LostDisplayFault _lostDisplayFault;
    LostDisplayInXlib _lostDisplayInXlib;
    const QtMessageHandler _previous;
    std::mutex _mutex;
    std::atomic<bool> _settingUp{true};
    std::atomic<bool> _holding;  // changed under _mutex
    std::vector<Message> _held;  // under _mutex
};
