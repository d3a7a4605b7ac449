/*
 * Derives byte counts and rates from the stored fragment counts.
 */
#include "kelvo/disk_space.hpp"

namespace kelvo {

disk_space::disk_space(std::uint32_t fragment_size, std::uint64_t total_fragments, std::uint64_t free_fragments)
    : fragment_size_(fragment_size), total_fragments_(total_fragments), free_fragments_(free_fragments)
{
}

std::uint64_t disk_space::bytes_free() const
{
    // Widened to 64 bits before multiplying: 4096-byte fragments with 1000 free give 4,096,000.
    return std::uint64_t{fragment_size_} * free_fragments_;
}

std::uint64_t disk_space::bytes_allocated() const
{
    // With 1000 total and 250 free at 4096 bytes: 750 × 4096 = 3,072,000; a free count above the
    // total wraps the difference.
    return (total_fragments_ - free_fragments_) * std::uint64_t{fragment_size_};
}

float disk_space::free_rate() const
{
    // 250 free of 1000 gives 0.25, so usage_rate gives 0.75.
    return static_cast<float>(free_fragments_) / static_cast<float>(total_fragments_);
}

float disk_space::usage_rate() const
{
    return 1.0f - free_rate();
}

bool disk_space::full() const
{
    return free_fragments_ == 0;
}

}  // namespace kelvo
