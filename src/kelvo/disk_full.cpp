/*
 * Both constructors give the fixed text "Disk full." and ignore any cause; std_base returns the
 * runtime_error's std::exception part.
 */
#include "kelvo/disk_full.hpp"

namespace kelvo {

disk_full::disk_full()
    : std::runtime_error("Disk full.")
{}

disk_full::disk_full(std::exception const&)
    : std::runtime_error("Disk full.")
{}

disk_full::~disk_full() = default;

std::exception& disk_full::std_base()
{
    return *this;
}

std::exception const& disk_full::std_base() const
{
    return *this;
}

}  // namespace kelvo
