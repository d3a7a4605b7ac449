#pragma once
#include <QObject>
#include <vector>

namespace VantorLib {

// One string connection of a table: signal and method as written with
// SIGNAL() and SLOT() (or SIGNAL() for a chained signal), types fully
// qualified.
struct ConnectionRow {
    const char* signal;
    const char* method;
    Qt::ConnectionType type;
};

// Makes every connection of rows from sender to receiver. Each one that
// cannot be made is logged with both of its ends; the answer is false when
// any could not be made.
bool connectRows(const QObject* sender, const QObject* receiver, const std::vector<ConnectionRow>& rows);

}  // namespace VantorLib
