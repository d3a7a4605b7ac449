#pragma once
#include <QProcessEnvironment>

// environment for a Corvane started by a test: under the address sanitizer,
// without its leak check at exit, since Corvane itself has no suppressions
// of Qt's own leaks there.
inline QProcessEnvironment withoutLeakCheck(QProcessEnvironment environment)
{
    environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":detect_leaks=0");
    return environment;
}
