#pragma once
#include <cstdint>
#include <string>

#include "sim/file_tree.hpp"

namespace sim {

// The simulated device's storage: `total_fragments` fragments of
// `fragment_size` bytes. Every file takes its size rounded up to whole
// fragments; folders take none. Unless `free_fragments_fixed` is set, the
// free count follows the files, and a write that would need more fragments
// than are free fails with DISK_FULL.
struct disk_geometry {
    std::uint32_t fragment_size = 4096;
    std::uint64_t total_fragments = 262144;  // 1 GiB
    bool free_fragments_fixed = false;
    std::uint64_t fixed_free_fragments = 0;

    std::uint64_t fragments_of(std::uint64_t bytes) const
    {
        return fragment_size == 0 ? 0 : (bytes + fragment_size - 1) / fragment_size;
    }

    std::uint64_t used_fragments(file_tree const& files) const
    {
        std::uint64_t used = 0;
        for (auto const& file : files.files())
            used += fragments_of(file.second.size());
        return used;
    }

    std::uint64_t free_fragments(file_tree const& files) const
    {
        if (free_fragments_fixed)
            return fixed_free_fragments;
        auto const used = used_fragments(files);
        return used >= total_fragments ? 0 : total_fragments - used;
    }

    // Whether replacing the file at `path` by `bytes` bytes fits.
    bool fits(file_tree const& files, std::string const& path, std::uint64_t bytes) const
    {
        auto const old = files.file(path);
        auto const released = old ? fragments_of(old->size()) : 0;
        return fragments_of(bytes) <= free_fragments(files) + released;
    }
};

}  // namespace sim
