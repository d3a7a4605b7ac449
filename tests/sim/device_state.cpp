/*
 * Gives the simulated device fixed starting values: both clocks set to the same date and time, the
 * system time marked trusted, a local offset of 120, the battery at 80 and a fixed challenge
 * token.
 */
#include "sim/device_state.hpp"

namespace sim {

namespace {

void set_date_time(PbDate& date, PbTime& time)
{
    date.set_year(2024);
    date.set_month(5);
    date.set_day(17);
    time.set_hour(12);
    time.set_minute(30);
    time.set_seconds(0);
}

}  // namespace

device_state::device_state() : challenge_token("sim-challenge-token")
{
    set_date_time(*system_time.mutable_date(), *system_time.mutable_time());
    system_time.set_trusted(true);
    set_date_time(*local_time.mutable_date(), *local_time.mutable_time());
    local_time.set_tz_offset(120);
    battery.set_battery_status(80);
}

}  // namespace sim
