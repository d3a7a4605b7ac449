#pragma once
#include <initializer_list>
#include <typeindex>
#include <vector>

#include "CPStateFlags.h"
#include "kelvo/exception.hpp"

namespace VantorLib {

// Whether failure is an Exception (its class or a subclass of it).
template <class Exception>
bool isException(const kelvo::exception& failure)
{
    return dynamic_cast<const Exception*>(&failure) != nullptr;
}

// The flags with which one device operation answers each failure: handler
// rows tried in order, the first whose class is the exception's class or
// one of its bases winning, and the general answer for every other library
// or standard exception. A plain value; the tables of the operations are
// built from the cause table or the file-operation table.
class FailureTable {
public:
    struct Row {
        std::type_index exception;
        bool (*matches)(const kelvo::exception&);
        CPStateFlags flags;
    };

    template <class Exception>
    static Row row(CPStateFlags flags)
    {
        return {std::type_index(typeid(Exception)), &isException<Exception>, flags};
    }

    FailureTable(std::initializer_list<Row> rows, CPStateFlags general);

    // Each library exception class with its cause bit alone, and
    // GENERAL_ERROR for the rest.
    static const FailureTable& causes();
    // The handlers of the file operations (operation bit
    // FILE_OPERATION_FAILED, CHECKSUM_FAILED included).
    static const FailureTable& fileOperations();
    // The file operations' handlers of a read: content, parameter and disk
    // full fall to the general answer.
    static const FailureTable& fileReads();
    // The cause bits of the operations on entries (listings, removals):
    // content, disk full, parameter and not implemented fall to
    // GENERAL_ERROR.
    static const FailureTable& entryOperations();

    // The same rows with operation added to every answer.
    FailureTable withOperation(CPStateFlags operation) const;
    // The same rows without the handler of Exception, which then falls to a
    // row of a base class or to the general answer.
    template <class Exception>
    FailureTable without() const
    {
        return without(std::type_index(typeid(Exception)));
    }

    // The same rows and a last one, for Exception.
    template <class Exception>
    FailureTable followedBy(CPStateFlags flags) const
    {
        FailureTable table = *this;
        table._rows.push_back(row<Exception>(flags));
        return table;
    }

    CPStateFlags answer(const kelvo::exception& failure) const;
    CPStateFlags general() const { return _general; }

private:
    FailureTable without(std::type_index exception) const;

    std::vector<Row> _rows;
    CPStateFlags _general;
};

}  // namespace VantorLib
