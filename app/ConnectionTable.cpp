/*
 * Makes the table's rows in order through one ConnectionChain, stopping at the first that cannot
 * be made.
 */
#include "ConnectionTable.h"

#include "ConnectionChain.h"

bool ConnectionTable::connect(std::initializer_list<const QObject*> parties) const
{
    const std::vector<const QObject*> objects(parties);
    ConnectionChain chain;
    for (const Row& row : _rows) {
        // A row naming a position past the parties fails the table before its connection is tried;
        // rows before it stay connected.
        if (row.sender >= int(objects.size()) || row.receiver >= int(objects.size()))
            return false;
        chain.connect(objects[row.sender], row.signal, objects[row.receiver], row.method);
        if (!chain.ok())
            return false;
    }
    return true;
}
