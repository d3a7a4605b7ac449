/*
 * Converts a done and total byte count into a bar percentage.
 */
#include "ProgressPercent.h"

#include <limits>

int ProgressPercent::of(qint64 done, qint64 total)
{
    if (total <= 0)
        return -1;
    const double percent = 100.0 * static_cast<double>(done) / static_cast<double>(total);
    // Clamping before the cast keeps an out-of-range double from being converted; for example 1 of
    // 3 gives 33.
    return static_cast<int>(qBound(double(std::numeric_limits<int>::min()), percent,
                                   double(std::numeric_limits<int>::max())));
}
