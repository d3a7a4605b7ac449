/*
 * Builds a tree of file and folder entries in which every item owns its children and deletes them
 * along with itself. Copying an item copies its whole subtree deeply: copyChildren() makes new
 * items that point back to their new parents. Assignment builds that copy before it deletes
 * anything. Children are found by index or by a name compared without regard to case.
 */
#include "TCEntryItem.h"

namespace VantorLib {

// The name is what follows the last slash: "/data/log.txt" gives "log.txt", and a name with a dot
// is taken as a file.
TCEntryItem::TCEntryItem(const QString& path, TCEntryItem* parent)
    : _entryName(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1)),
      _parent(parent),
      _type(_entryName.contains(QLatin1Char('.')) ? FileEntry : DirectoryEntry),
      _absolutePath(path)
{
    // A path ending in a slash, such as "/", leaves the name empty, so the name becomes "/".
    if (_entryName.isEmpty())
        _entryName = QStringLiteral("/");
}

TCEntryItem::TCEntryItem(const QString& entryName, EntryType type, const QString& absolutePath,
                         const QDateTime& modified, const QDateTime& touched, const QDateTime& created, qint64 size,
                         TCEntryItem* parent)
    : _entryName(entryName),
      _parent(parent),
      _type(type),
      _absolutePath(absolutePath),
      _modified(modified),
      _touched(touched),
      _created(created),
      _size(size)
{
}

TCEntryItem::TCEntryItem(const TCEntryItem& other)
    : _entryName(other._entryName),
      _type(other._type),
      _absolutePath(other._absolutePath),
      _modified(other._modified),
      _touched(other._touched),
      _created(other._created),
      _size(other._size)
{
    // Deep copy: every child is a new item whose parent is this copy.
    other.copyChildren(*this);
}

TCEntryItem& TCEntryItem::operator=(const TCEntryItem& other)
{
    if (this == &other)
        return *this;
    // Copied before anything is deleted: other may hang inside this tree.
    TCEntryItem copy(other);
    deleteChildren();
    _children.swap(copy._children);
    // The swapped-in children still point to the temporary copy, which is about to be destroyed,
    // so they are re-pointed here.
    for (TCEntryItem* child : qAsConst(_children))
        child->_parent = this;
    _entryName = copy._entryName;
    // The assigned item becomes a root and keeps no link to other's parent.
    _parent = nullptr;
    _type = copy._type;
    _absolutePath = copy._absolutePath;
    _modified = copy._modified;
    _touched = copy._touched;
    _created = copy._created;
    _size = copy._size;
    return *this;
}

TCEntryItem::~TCEntryItem()
{
    deleteChildren();
}

void TCEntryItem::deleteChildren()
{
    qDeleteAll(_children);
    _children.clear();
}

int TCEntryItem::childCount() const
{
    return _children.size();
}

TCEntryItem* TCEntryItem::child(int index) const
{
    // An index out of range gives nullptr rather than failing.
    return index >= 0 && index < _children.size() ? _children.at(index) : nullptr;
}

void TCEntryItem::appendChild(TCEntryItem* child)
{
    _children.append(child);
}

void TCEntryItem::removeChild(TCEntryItem* child)
{
    // The child is taken out of the list but not deleted: the caller owns it from then on.
    _children.removeOne(child);
}

int TCEntryItem::hasChild(QString name) const
{
    for (int i = 0; i < _children.size(); ++i) {
        // The first name that matches without regard to case gives its index; -1 means none
        // matched.
        if (_children.at(i)->_entryName.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int TCEntryItem::indexOfParent() const
{
    // A root answers 0.
    return _parent ? _parent->_children.indexOf(const_cast<TCEntryItem*>(this)) : 0;
}

void TCEntryItem::copyChildren(TCEntryItem& target) const
{
    for (const TCEntryItem* source : _children) {
        auto* copy = new TCEntryItem(source->_entryName, source->_type, source->_absolutePath, source->_modified,
                                     source->_touched, source->_created, source->_size, &target);
        target.appendChild(copy);
        source->copyChildren(*copy);
    }
}

}  // namespace VantorLib
