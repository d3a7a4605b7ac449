#pragma once
#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

// `make demo`'s program, started by a test in an environment of its own,
// with its standard output and error together. Its first lines name its
// run's folder and its private home; the run's folder goes with this
// object.
class DemoProgram {
public:
    explicit DemoProgram(const QProcessEnvironment& environment);
    ~DemoProgram();
    DemoProgram(const DemoProgram&) = delete;
    DemoProgram& operator=(const DemoProgram&) = delete;

    QProcess& process() { return _process; }
    // Its output so far, once it has written text or ended (at most the hang limit).
    const QByteArray& waitForOutput(const QByteArray& text);
    // Waits for its end, at most the hang limit; false when it still runs.
    bool waitForEnd();
    const QByteArray& output() const { return _output; }

    // As its output names them; empty until it has.
    QString runFolder() const { return named(1); }
    QString privateHome() const { return named(2); }

private:
    QString named(int folder) const;

    QProcess _process;
    QByteArray _output;
};
