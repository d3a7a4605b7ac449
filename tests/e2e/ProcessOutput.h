#pragma once
#include <QByteArray>
#include <QProcess>

// Waits until the process has written text (standard output and error
// together) or has ended, at most the hang limit; what it wrote meanwhile.
QByteArray waitForOutput(QProcess& process, const QByteArray& text);
