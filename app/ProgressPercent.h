#pragma once
#include <QtGlobal>

// The percentage that the pages draw as a progress bar.
class ProgressPercent {
public:
    // 100 × done ÷ total in double precision, truncated toward zero and held
    // within the range of an int (a count past its total gives more than
    // 100, as it always did); -1, the page's moving, indeterminate bar, when
    // the total is not known (0 or negative).
    static int of(qint64 done, qint64 total);
};
