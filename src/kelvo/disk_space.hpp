#pragma once
#include <cstdint>

namespace kelvo {

// A device file system's state in allocation units (fragments). Nothing
// checks that the free count is at most the total.
class disk_space {
public:
    disk_space() = default;
    disk_space(std::uint32_t fragment_size, std::uint64_t total_fragments, std::uint64_t free_fragments);

    std::uint32_t fragment_size() const { return fragment_size_; }
    std::uint64_t total_fragments() const { return total_fragments_; }
    std::uint64_t free_fragments() const { return free_fragments_; }
    void fragment_size(std::uint32_t value) { fragment_size_ = value; }
    void total_fragments(std::uint64_t value) { total_fragments_ = value; }
    void free_fragments(std::uint64_t value) { free_fragments_ = value; }

    // Products wrap modulo 2^64.
    std::uint64_t bytes_free() const;
    std::uint64_t bytes_allocated() const;
    operator std::uint64_t() const { return bytes_free(); }

    // Divided in single precision: a total of 0 gives infinity, or NaN when
    // no fragment is free either.
    float free_rate() const;
    float usage_rate() const;

    // True when no fragment is free; the bool conversion means the same,
    // so "if (space)" asks whether the disk is full.
    bool full() const;
    explicit operator bool() const { return full(); }
    bool operator!() const { return !full(); }

private:
    std::uint32_t fragment_size_ = 0;
    std::uint64_t total_fragments_ = 0;
    std::uint64_t free_fragments_ = 0;
};

}  // namespace kelvo
