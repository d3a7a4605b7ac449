/*
 * Times reads and writes of one content through a link and through a bare client, interleaved, and
 * prints them side by side. All buffers are set aside before timing: an output stream and a bare
 * read buffer one byte larger than the content, and an input stream over the content itself. Every
 * transfer clears the device's record afterwards, and reads check their size so a short one throws
 * rather than being timed. One bare read and one bare write run first, untimed, to count the units
 * exchanged for print_comparison.
 */
#include "transfer_comparison.hpp"

#include <cstdio>
#include <stdexcept>
#include <vector>

#include "interleaved_runs.hpp"
#include "memory_streams.hpp"

namespace {

void check_size(std::size_t got, std::size_t expected, std::string const& what)
{
    if (got != expected)
        throw std::runtime_error(what + ": " + std::to_string(got) + " bytes instead of " + std::to_string(expected));
}

std::string size_text(std::size_t bytes)
{
    // Whole MiB rounded down: 16777216 bytes gives "16 MiB", anything under 1 MiB "0 MiB".
    return std::to_string(bytes >> 20) + " MiB";
}

// The bare client's count over one transfer (0 where it does not count).
std::size_t exchanged_by(transfer_pair const& pair, std::function<void()> const& transfer)
{
    // The count is the difference of the counter around the transfer.
    auto const before = pair.bare_exchanged ? pair.bare_exchanged() : 0;
    transfer();
    pair.forget();
    return pair.bare_exchanged ? pair.bare_exchanged() - before : 0;
}

}  // namespace

int compare_transfers(int argc, char** argv, transfer_pair const& pair)
{
    int rounds = 15;
    int warm_ups = 2;
    rounds_from_arguments(argc, argv, rounds, warm_ups);
    auto const& content = pair.content;
    auto const size = size_text(content.size());
    // The extra byte lets a read that delivers too much show as a wrong size in check_size.
    fixed_output_stream out(content.size() + 1);
    view_input_stream in(content.data(), content.size());
    // Filled now, so its pages are touched before any timed run.
    std::string bare_in(content.size() + 1, '\1');

    auto const library_read = [&] {
        out.rewind();
        std::string path = pair.read_path;
        pair.link.read(path, out);
        pair.forget();
        check_size(out.size(), content.size(), "library read");
    };
    auto const bare_read = [&] {
        auto const got = pair.bare_read(pair.read_path, bare_in.data(), bare_in.size());
        pair.forget();
        check_size(got, content.size(), "bare read");
    };
    auto const library_write = [&] {
        in.rewind();
        std::string path = pair.written_path;
        pair.link.write(path, in);
        pair.forget();
    };
    auto const bare_write = [&] {
        pair.bare_write(pair.written_path, content.data(), content.size());
        pair.forget();
    };
    std::size_t const read_count = exchanged_by(pair, bare_read);
    std::size_t const write_count = exchanged_by(pair, bare_write);

    // Names must match those looked up in times_of below; the CASE argument may narrow the set.
    auto const cases = cases_chosen(argc, argv,
                                    {{"library read " + size, library_read},
                                     {"bare read " + size, bare_read},
                                     {"library write " + size, library_write},
                                     {"bare write " + size, bare_write}});
    std::printf("%s (before)\n", load_average_text().c_str());
    auto const times = run_interleaved(cases, warm_ups, rounds);
    std::printf("%s (after)\n", load_average_text().c_str());
    print_times(times);
    for (auto const& [kind, count] : {std::pair{"read", read_count}, std::pair{"write", write_count}}) {
        auto const* library = times_of(times, std::string("library ") + kind + " " + size);
        auto const* bare = times_of(times, std::string("bare ") + kind + " " + size);
        // A ratio is printed only when both cases of that kind ran.
        if (library != nullptr && bare != nullptr)
            print_comparison(kind, *library, *bare, count, pair.unit);
    }
    return 0;
}
