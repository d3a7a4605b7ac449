#pragma once
#include <QObject>
#include <QStringList>
#include <mutex>

// Records every line of the application log while it exists. The lines are
// received directly on the logging threads; lines() may be read at any time.
class LogCapture : public QObject {
    Q_OBJECT
public:
    LogCapture();
    bool connected() const { return _connected; }
    QStringList lines() const;
    // The lines with their "[time] [pid] " prefix removed.
    QStringList messages() const;
    // The lines of the current log file, as the file holds them, that
    // contain text.
    static QStringList fileLinesWith(const QString& text);

public slots:
    void SLOT_line(QString line);

private:
    bool _connected = false;
    mutable std::mutex _mutex;
    QStringList _lines;
};
