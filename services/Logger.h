#pragma once
#include <QAtomicPointer>
#include <QDateTime>
#include <QFile>
#include <QObject>
#include <QString>
#include <mutex>

namespace VantorLib {

class LogClock;

// Appends the line prefix "[HH:mm:ss.zzz] [pid] " to text.
void _LOG_PREFIX(QString& text);

// The one log of the process: one file per day ("cv_yyyyMMdd.log" in the log
// folder), a header at start, a footer at drop(), files older than 20 days
// removed at start. The folder is the owner's alone (0700) and so are the
// files (0600). In the file, the control characters of a line are escaped
// ("\n" as the two characters \ and n), and so are the Unicode line and
// paragraph separators and format characters ("\x202e"), so that a text from
// a device or a page never makes two lines of one or reads otherwise than it
// holds. Every line is masked (SecretMask) and cut to 64 Ki characters,
// with a mark of how many were left out; of a longer line only what is kept
// is masked (SecretMask::applyToStart). Every line also goes to the debug
// output and, as masked and cut, to SIGNAL_logPrint, which is emitted under the
// (non-recursive) logger mutex: a directly connected receiver must not log.
//
// drop() ends the log of the process: the footer is its last line. After it
// instance() is null and write() sends its line to the standard error only,
// so that nothing written late in the shut-down starts a second log behind
// the footer.
class Logger : public QObject {
    Q_OBJECT
public:
    // The log, made by the first call; null after drop().
    static Logger* instance();
    static void drop();
    // Ends the log as drop() does, but leaves the object to the end of the
    // process: for an end that does not wait for the threads that may be in
    // the middle of a line (such a line comes before the footer or not at
    // all). Any thread.
    static void close();
    // Lets the next line make a new log after drop(): for a process that
    // runs the application more than once (the tests).
    static void startAgain();

    // Replaces the clock of the log (null restores the system's). For tests:
    // call it while no log exists and no other thread logs.
    static void setClock(const LogClock* clock);
    static const LogClock& clock();

    // Writes _LOG_PREFIX + message; after drop(), or when no log can be
    // made, the line goes to the standard error instead, masked and cut
    // alike.
    static void write(const QString& message);

    void logPrint(const QString& text);
    QString getCurrentFile();

signals:
    void SIGNAL_logPrint(QString line);

private:
    Logger();
    ~Logger() override;

    // A line as the log shows it: secrets masked, then cut to length.
    static QString shownLine(const QString& text);
    bool openFile(const QDateTime& now);
    void writeRaw(const QString& line);
    void writeHeader(const QDateTime& now);
    void writeFooter();
    // The footer, then the file is closed; nothing when none is open.
    void closeFile();
    void checkLogFile();
    void deleteOldFiles();
    void restrictOldFiles();

    static QAtomicPointer<Logger> _instance;
    static bool _ended;  // guarded by the instance mutex
    static const LogClock* _clock;

    std::mutex _mutex;
    bool _closed = false;  // under _mutex
    QFile _file;
    QDateTime _fileDate;
    QString _folderPrefix;
};

}  // namespace VantorLib
