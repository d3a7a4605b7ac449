#pragma once
#include <functional>
#include <string>

#include "kelvo/core/resend_limit.hpp"

namespace kelvo::core {

// The groups of session operations, each with its own rule for the status
// codes 1 (REBOOTING), 2 (TRY_AGAIN) and 201 (NOT_IMPLEMENTED).
enum class resend_group {
    reading_query,      // GET_LOCAL_TIME, GET_SYSTEM_TIME: 1 and 2 are sent again
    setting_query,      // SET_LOCAL_TIME, SET_SYSTEM_TIME, SET_ADB_MODE, RESET: 1 is done
    sync_notification,  // START_SYNC, STOP_SYNC: 1 and 201 are done
    result_query,       // GET_BATTERY_STATUS, GET_INACTIVITY_PRE_ALERT, CLEANUP_DISK_SPACE,
                        // GENERATE_CHALLENGE_TOKEN: 1 is read as 0
};

// Runs exchange (one send of the request with fresh streams; it returns the
// device's status code) until the device answers something its group does
// not send again for, and returns that code: 0, or the 1 or 201 that the
// group takes as done (a reading or result query then parses its result).
// Every other code goes to handle_error with an empty path, operation and
// user. A device that keeps asking for the request again past the limit gets
// kelvo::try_again. Exceptions of the exchange pass through at once.
int send_with_resends(resend_group group, std::string const& operation, std::function<int()> const& exchange,
                      unsigned int user = 0, resend_limit const& limit = resend_limit());

}  // namespace kelvo::core
