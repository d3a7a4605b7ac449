/*
 * Records addresses handed to the desktop opener for chosen schemes, and lets a test wait for a
 * number of them by running nested event loops that SLOT_open ends early.
 */
#include "support/app/UrlRecorder.h"

#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QEventLoop>
#include <QTimer>

UrlRecorder::UrlRecorder(const QStringList& schemes) : _schemes(schemes)
{
    for (const QString& scheme : _schemes)
        QDesktopServices::setUrlHandler(scheme, this, "SLOT_open");
}

UrlRecorder::~UrlRecorder()
{
    for (const QString& scheme : _schemes)
        QDesktopServices::unsetUrlHandler(scheme);
}

void UrlRecorder::SLOT_open(const QUrl& url)
{
    _urls.append(url);
    if (_loop)
        _loop->quit();
}

bool UrlRecorder::wait(int count, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (_urls.size() < count && !deadline.hasExpired()) {
        QEventLoop loop;
        // Each round's loop is bounded by the remaining time and quit early by a new address, then
        // the count is checked again.
        QTimer::singleShot(int(deadline.remainingTime()), &loop, &QEventLoop::quit);
        _loop = &loop;
        loop.exec();
        _loop = nullptr;
    }
    return _urls.size() >= count;
}
