#pragma once
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

namespace VantorLib {

// A node of a file-system tree, of a device or of a local folder. A node
// owns its children and deletes them with itself; copies are deep and
// self-contained (every copied node points at its copied parent, and the
// root of a copy has none), so a copy may cross threads inside a queued
// signal (meta type "VantorLib::TCEntryItem") while the original is
// changed or freed. No locks: a tree belongs to one thread at a time.
class TCEntryItem {
public:
    enum EntryType { DirectoryEntry = 1, FileEntry = 2 };

    // An empty tree: no name, no path, a folder of size 0.
    TCEntryItem() = default;
    // The node of path under parent (not added to the parent's children):
    // named after the last path element ("/" for an empty path or one that
    // ends in "/"), a file when that name holds a ".", else a folder.
    TCEntryItem(const QString& path, TCEntryItem* parent);
    TCEntryItem(const QString& entryName, EntryType type, const QString& absolutePath, const QDateTime& modified,
                const QDateTime& touched, const QDateTime& created, qint64 size, TCEntryItem* parent);
    TCEntryItem(const TCEntryItem& other);
    TCEntryItem& operator=(const TCEntryItem& other);
    ~TCEntryItem();

    QString entryName() const { return _entryName; }
    EntryType type() const { return _type; }
    bool isFolder() const { return _type == DirectoryEntry; }
    QString absolutePath() const { return _absolutePath; }
    QDateTime modified() const { return _modified; }
    QDateTime touched() const { return _touched; }
    QDateTime created() const { return _created; }
    qint64 size() const { return _size; }
    TCEntryItem* parent() const { return _parent; }

    int childCount() const;
    // Null when index is out of range.
    TCEntryItem* child(int index) const;
    // Takes ownership of child; its parent pointer is left as it is.
    void appendChild(TCEntryItem* child);
    // Gives up ownership of child (the first occurrence) without deleting it.
    void removeChild(TCEntryItem* child);
    // The index of the first child named name, ignoring case; -1 when none.
    int hasChild(QString name) const;
    // This node's index among its parent's children: 0 without a parent,
    // -1 when the parent does not list it.
    int indexOfParent() const;
    // Appends a deep copy of each child, in order, to target.
    void copyChildren(TCEntryItem& target) const;

private:
    void deleteChildren();

    QList<TCEntryItem*> _children;
    QString _entryName;
    TCEntryItem* _parent = nullptr;
    EntryType _type = DirectoryEntry;
    QString _absolutePath;
    QDateTime _modified;
    QDateTime _touched;
    QDateTime _created;
    qint64 _size = 0;
};

}  // namespace VantorLib

Q_DECLARE_METATYPE(VantorLib::TCEntryItem)
