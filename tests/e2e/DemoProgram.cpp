#include "DemoProgram.h"

#include <QDir>
#include <QRegularExpression>

#include "ProcessOutput.h"
#include "support/hang_limit.hpp"
#include "support/test_paths.hpp"

DemoProgram::DemoProgram(const QProcessEnvironment& environment)
{
    _process.setProcessEnvironment(environment);
    _process.setProcessChannelMode(QProcess::MergedChannels);
    _process.start(QString::fromStdString(test_paths::binary_dir() + "/tests/e2e/demo/corvane_demo"), QStringList());
    _process.waitForStarted(test_limits::kHangLimitMs);
}

DemoProgram::~DemoProgram()
{
    if (_process.state() != QProcess::NotRunning) {
        _process.kill();
        _process.waitForFinished(test_limits::kHangLimitMs);
    }
    if (!runFolder().isEmpty())
        QDir(runFolder()).removeRecursively();
}

const QByteArray& DemoProgram::waitForOutput(const QByteArray& text)
{
    if (!_output.contains(text))
        _output += ::waitForOutput(_process, text);
    return _output;
}

bool DemoProgram::waitForEnd()
{
    const bool ended =
        _process.state() == QProcess::NotRunning || _process.waitForFinished(test_limits::kHangLimitMs);
    _output += _process.readAll();
    return ended;
}

QString DemoProgram::named(int folder) const
{
    static const QRegularExpression line(
        QStringLiteral("^Corvane demo: this run's .* in (/\\S+); a private home in (/\\S+) "),
        QRegularExpression::MultilineOption);
    return line.match(QString::fromLocal8Bit(_output)).captured(folder);
}
