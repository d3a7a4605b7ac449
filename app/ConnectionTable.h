#pragma once
#include <QObject>
#include <initializer_list>
#include <vector>

// A fixed list of string-based connections between a few parties (the
// objects of one sync window), made in the order of its rows by a
// ConnectionChain: each only while every one before it succeeded, so the
// first broken row stops the rest. A row names its parties by their
// position in the list handed to connect(); its method is written with
// SLOT() for a slot or SIGNAL() for a relay to a signal of the receiver.
// Connections are of the automatic type. Any thread that owns the parties.
class ConnectionTable {
public:
    struct Row {
        int sender;
        const char* signal;
        int receiver;
        const char* method;
    };

    ConnectionTable(std::initializer_list<Row> rows) : _rows(rows) {}

    int size() const { return int(_rows.size()); }
    // True when every row was connected; parties must hold every position
    // the rows name.
    bool connect(std::initializer_list<const QObject*> parties) const;

private:
    std::vector<Row> _rows;
};
