// The handler tables the operations are built from: the first row whose
// class is the exception's class or a base of it answers.
#include <gmock/gmock.h>

#include <functional>

#include "FailureTable.h"
#include "kelvo/exceptions.hpp"

using VantorLib::CPStateFlags;
using VantorLib::FailureTable;

namespace {

CPStateFlags flags(unsigned value)
{
    return CPStateFlags(QFlag(int(value)));
}

template <class Exception>
CPStateFlags answerTo(const FailureTable& table)
{
    return table.answer(Exception());
}

}  // namespace

TEST(failure_table_test, tables_built_from_the_causes)
{
    using namespace kelvo;
    const FailureTable firmware = FailureTable::causes().withOperation(VantorLib::FW_UPDATE_FAILED);
    const FailureTable removal = FailureTable::causes().without<not_implemented>();
    const FailureTable reading = FailureTable::fileOperations().without<try_again>().without<link_lost>();
    struct Case {
        const char* label;
        std::function<CPStateFlags()> answer;
        unsigned expected;
    };
    const Case cases[] = {
        {"firmware try_again", [&] { return answerTo<try_again>(firmware); }, 0x900000},
        {"firmware system_busy", [&] { return answerTo<system_busy>(firmware); }, 0x880000},
        {"firmware session_expired", [&] { return answerTo<session_expired>(firmware); }, 0x800800},
        {"firmware bad_data", [&] { return answerTo<bad_data>(firmware); }, 0x800002},
        {"causes no_such_user", [&] { return answerTo<no_such_user>(FailureTable::causes()); }, 0x20},
        {"causes checksum", [&] { return answerTo<checksum_failure>(FailureTable::causes()); }, 0x8000000},
        {"removal not_implemented", [&] { return answerTo<not_implemented>(removal); }, 0x2},
        // Without its own row a subclass falls to its base's row, else to the general answer.
        {"reading try_again", [&] { return answerTo<try_again>(reading); }, 0x40010},
        {"reading session_expired", [&] { return answerTo<session_expired>(reading); }, 0x12},
        {"reading wait_for_idling", [&] { return answerTo<wait_for_idling>(reading); }, 0x200010},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.answer(), flags(c.expected)) << c.label;
    EXPECT_EQ(firmware.general(), flags(0x800002));
}
