#pragma once
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include "support/hang_limit.hpp"

class QEventLoop;

// Takes the place of the desktop's opener for the schemes given (by
// default file, http, https and mailto): QDesktopServices::openUrl() hands
// such an address to this object, which records it and opens nothing.
// The handlers are removed again by the destructor. GUI thread only; one
// recorder at a time.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    explicit UrlRecorder(const QStringList& schemes = {"file", "http", "https", "mailto"});
    ~UrlRecorder() override;

    QList<QUrl> urls() const { return _urls; }
    // Runs the event loop until count addresses have been opened, at most timeoutMs.
    bool wait(int count = 1, int timeoutMs = test_limits::kHangLimitMs);

public slots:
    void SLOT_open(const QUrl& url);

private:
    QStringList _schemes;
    QList<QUrl> _urls;
    QEventLoop* _loop = nullptr;
};
