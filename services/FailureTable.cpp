/*
 * Maps a device library exception to state flags through an ordered list of rows, each pairing an
 * exact class with a dynamic_cast test. The shared tables are built once as function-local
 * statics, and the derived ones are built from copies of the base ones. answer returns the flags
 * of the first row that matches, or the general answer when none does.
 */
#include "FailureTable.h"

#include <algorithm>

#include "kelvo/exceptions.hpp"

namespace VantorLib {

FailureTable::FailureTable(std::initializer_list<Row> rows, CPStateFlags general)
    : _rows(rows), _general(general)
{
}

const FailureTable& FailureTable::causes()
{
    // Rows are tried in this order with dynamic_cast. A row for a base class placed above a row
    // for its subclass would take that subclass's failures.
    static const FailureTable table({row<kelvo::try_again>(TRY_OPERATION_AGAIN),
                                     row<kelvo::wait_for_idling>(WAIT_FOR_IDLING),
                                     row<kelvo::device_busy>(TC_BUSY),
                                     row<kelvo::system_busy>(SYSTEM_BUSY),
                                     row<kelvo::operation_canceled>(CANCELLED),
                                     row<kelvo::no_such_file_or_directory>(FILE_OR_DIR_NOT_FOUND),
                                     row<kelvo::invalid_content>(INVALID_CONTENT),
                                     row<kelvo::disk_full>(DISK_FULL),
                                     row<kelvo::invalid_parameter>(INVALID_PARAMETER),
                                     row<kelvo::not_implemented>(NOT_IMPLEMENTED),
                                     row<kelvo::link_lost>(TC_CONNECTION_LOST),
                                     row<kelvo::operation_timed_out>(OPERATION_TIMED_OUT),
                                     row<kelvo::checksum_failure>(CHECKSUM_FAILED)},
                                    GENERAL_ERROR);
    return table;
}

const FailureTable& FailureTable::fileOperations()
{
    // This table is the cause table with FILE_OPERATION_FAILED added to every answer.
    // not_implemented has no row here, so it answers FILE_OPERATION_FAILED | GENERAL_ERROR unless
    // a base class's row matches.
    static const FailureTable table({row<kelvo::try_again>(FILE_OPERATION_FAILED | TRY_OPERATION_AGAIN),
                                     row<kelvo::wait_for_idling>(FILE_OPERATION_FAILED | WAIT_FOR_IDLING),
                                     row<kelvo::device_busy>(FILE_OPERATION_FAILED | TC_BUSY),
                                     row<kelvo::system_busy>(FILE_OPERATION_FAILED | SYSTEM_BUSY),
                                     row<kelvo::operation_canceled>(FILE_OPERATION_FAILED | CANCELLED),
                                     row<kelvo::no_such_file_or_directory>(FILE_OPERATION_FAILED | FILE_OR_DIR_NOT_FOUND),
                                     row<kelvo::invalid_content>(FILE_OPERATION_FAILED | INVALID_CONTENT),
                                     row<kelvo::invalid_parameter>(FILE_OPERATION_FAILED | INVALID_PARAMETER),
                                     row<kelvo::disk_full>(FILE_OPERATION_FAILED | DISK_FULL),
                                     row<kelvo::link_lost>(FILE_OPERATION_FAILED | TC_CONNECTION_LOST),
                                     row<kelvo::operation_timed_out>(FILE_OPERATION_FAILED | OPERATION_TIMED_OUT),
                                     row<kelvo::checksum_failure>(FILE_OPERATION_FAILED | CHECKSUM_FAILED)},
                                    FILE_OPERATION_FAILED | GENERAL_ERROR);
    return table;
}

const FailureTable& FailureTable::fileReads()
{
    // Calling fileOperations here builds its table first if it does not exist yet. The three
    // removed failures then answer FILE_OPERATION_FAILED | GENERAL_ERROR.
    static const FailureTable table = fileOperations()
                                          .without<kelvo::invalid_content>()
                                          .without<kelvo::invalid_parameter>()
                                          .without<kelvo::disk_full>();
    return table;
}

const FailureTable& FailureTable::entryOperations()
{
    static const FailureTable table = causes()
                                          .without<kelvo::invalid_content>()
                                          .without<kelvo::disk_full>()
                                          .without<kelvo::invalid_parameter>()
                                          .without<kelvo::not_implemented>();
    return table;
}

FailureTable FailureTable::withOperation(CPStateFlags operation) const
{
    // The method works on a copy, so the shared static tables stay unchanged. ORing in a flag that
    // a row already has leaves that row as it was.
    FailureTable table = *this;
    for (Row& row : table._rows)
        row.flags |= operation;
    table._general |= operation;
    return table;
}

FailureTable FailureTable::without(std::type_index exception) const
{
    FailureTable table = *this;
    // Erase-remove drops every row for that exact class, duplicates included. Subclass rows stay,
    // because type_index compares exact types only.
    table._rows.erase(std::remove_if(table._rows.begin(), table._rows.end(),
                                     [&](const Row& row) { return row.exception == exception; }),
                      table._rows.end());
    return table;
}

CPStateFlags FailureTable::answer(const kelvo::exception& failure) const
{
    // The first matching row wins. With no match, or with no rows at all, the general answer is
    // returned.
    for (const Row& row : _rows) {
        if (row.matches(failure))
            return row.flags;
    }
    return _general;
}

}  // namespace VantorLib
