#include "PlatformFailure.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "DisplayCheck.h"

namespace {

std::atomic<PlatformFailure*> current{nullptr};

QByteArray copied(const char* text)
{
    return text ? QByteArray(text) : QByteArray();
}

const char* pointerTo(const QByteArray& text)
{
    return text.isNull() ? nullptr : text.constData();
}

}  // namespace

// Made before any thread that could send a message. Where Qt is told to
// abort at a warning, nothing is held back: the warning would be lost.
PlatformFailure::PlatformFailure(const DisplayCheck& display)
    : _display(display),
      _lostDisplayFault(display),
      _lostDisplayInXlib(display),
      _previous(qInstallMessageHandler(handle)),
      _holding(!qEnvironmentVariableIsSet("QT_FATAL_WARNINGS") && !qEnvironmentVariableIsSet("QT_FATAL_CRITICALS"))
{
    current = this;
}

PlatformFailure::~PlatformFailure()
{
    platformReady();
    qInstallMessageHandler(_previous);
    current = nullptr;
}

void PlatformFailure::platformReady()
{
    _lostDisplayFault.disarm();
    _lostDisplayInXlib.disarm();
    _settingUp = false;
    showHeld();
}

void PlatformFailure::handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    PlatformFailure* const failure = current;
    if (!failure)
        return;
    if (type == QtFatalMsg) {
        if (failure->_display.displayLost())
            failure->endForLostDisplay();
        if (failure->_settingUp)
            failure->endForFailedSetUp(text);
        failure->showHeld();
    } else {
        failure->_lostDisplayInXlib.qtMessage(type, text);
        if (failure->hold(type, context, text))
            return;
    }
    failure->_previous(type, context, text);
}

bool PlatformFailure::hold(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (!_holding)
        return false;
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_holding)
        return false;
    _held.push_back(
        {type, copied(context.file), context.line, copied(context.function), copied(context.category), text});
    return true;
}

// What was held comes out before anything that follows; from here on,
// messages are not held.
void PlatformFailure::showHeld()
{
    std::vector<Message> held;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _holding = false;
        held.swap(_held);
    }
    for (const Message& message : held)
        show(message);
}

void PlatformFailure::show(const Message& message) const
{
    const QMessageLogContext context(pointerTo(message.file), message.line, pointerTo(message.function),
                                     pointerTo(message.category));
    _previous(message.type, context, message.text);
}

// The messages held back are dropped: they tell of the same loss in Qt's
// words.
void PlatformFailure::endForLostDisplay() const
{
    endWith(_display.lostLine());
}

// Qt's message may run over several lines; the messages held back are
// dropped: the fatal one sums them up.
void PlatformFailure::endForFailedSetUp(const QString& fatalMessage) const
{
    endWith("Corvane could not start: Qt could not set up its platform \"" + _display.platforms()
            + "\": " + fatalMessage.simplified().toLocal8Bit().toStdString());
}

void PlatformFailure::endWith(const std::string& line)
{
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    std::exit(1);
}
