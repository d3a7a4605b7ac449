#pragma once
#include <QObject>
#include <QStringList>

// Records every line of the application log while it exists. The lines are
// received directly on the logging thread; lines() may be read once the
// logging threads are done.
class LogCapture : public QObject {
    Q_OBJECT
public:
    LogCapture();
    bool connected() const { return _connected; }
    QStringList lines() const { return _lines; }
    // The lines with their "[time] [pid] " prefix removed.
    QStringList messages() const;

public slots:
    void SLOT_line(QString line);

private:
    bool _connected = false;
    QStringList _lines;
};
