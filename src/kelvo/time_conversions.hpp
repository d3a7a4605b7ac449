#pragma once
#include "kelvo/date.hpp"
#include "kelvo/time.hpp"
#include "kelvo/timespan.hpp"

// The base schema messages, declared here so that their generated header
// (whose enumerations stand at global scope) stays out of the public headers.
class PbDate;
class PbTime;

namespace kelvo {

// From messages to records: an absent field reads as 0; month, day, hour,
// minute and second keep the low 8 bits, the millisecond the low 16 bits.
date& pbdate2date(date& out, PbDate const& in);
time& pbtime2time(time& out, PbTime const& in);

// From records to messages: every field is written and marked present; the
// message's other fields are left as they are.
PbDate& date2pbdate(PbDate& out, date const& in);
PbTime& time2pbtime(PbTime& out, time const& in);

// Milliseconds since midnight over the message's whole 32-bit fields (hour 25
// counts as 25 hours); absent fields count as 0.
timespan pbtime2timespan(PbTime const& in);
// Reduces the count modulo one day, as timespan2time does.
PbTime& timespan2pbtime(PbTime& out, timespan span);

}  // namespace kelvo
