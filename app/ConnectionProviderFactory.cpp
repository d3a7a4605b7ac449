/*
 * Hands back a maker that builds a real VantorLib::ConnectionProvider as parent's child.
 */
#include "ConnectionProviderFactory.h"

#include "ConnectionProvider.h"

ConnectionProviderFactory defaultConnectionProviderFactory()
{
    return [](QObject* parent, const QString& offlineRoot) -> QObject* {
        return new VantorLib::ConnectionProvider(parent, offlineRoot);
    };
}
