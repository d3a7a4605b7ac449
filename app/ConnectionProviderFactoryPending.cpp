#include "ConnectionProviderFactory.h"

#include "Logger.h"

// Built while the connection provider is not yet part of libqxlib: the
// application runs without devices and says so.
ConnectionProviderFactory defaultConnectionProviderFactory()
{
    return [](QObject*, const QString&) -> QObject* {
        VantorLib::Logger::write(
            QStringLiteral(" ERROR: This build has no connection provider: no device will be found."));
        return nullptr;
    };
}
