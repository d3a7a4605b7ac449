/*
 * Runs protoc as a child process through posix_spawn, with its standard input, output and error
 * redirected to files in a fresh temporary folder. run writes the input file first, then spawns
 * the child and waits for it. After the child exits, run reads both output files back. Its argv is
 * the protoc path, then the build's include arguments, then the caller's arguments. decode and
 * text_of pass text format through one_line, so protoc's output and a message printed here compare
 * as single strings.
 */
#include "protoc_runner.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <google/protobuf/text_format.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "schema_files.hpp"
#include "support/test_paths.hpp"

extern char** environ;

namespace protoc_runner {
namespace {

// A private folder for one run's standard streams, removed afterwards.
class scratch_dir {
public:
    scratch_dir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "protoc.XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, hence the writable buffer; path_ is set only once
        // it succeeds.
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    // remove_all also deletes the in, out and err files inside the folder.
    ~scratch_dir() { std::filesystem::remove_all(path_); }
    std::string file(char const* name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

int spawn_and_wait(std::vector<std::string> const& argv, scratch_dir const& dir)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 0 reads the "in" file that run has already written; out and err are created or
    // truncated with mode 0600.
    posix_spawn_file_actions_addopen(&actions, 0, dir.file("in").c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, dir.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, dir.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

    std::vector<char*> args;
    // posix_spawn takes char* const*; the pointers stay valid because argv outlives the call, and
    // the list ends with the required nullptr.
    for (auto const& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    pid_t pid = 0;
    // Plain posix_spawn does no PATH search, so argv[0] must be a path to protoc; the child
    // inherits this process's environment.
    int const spawned = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error("cannot start " + argv[0]);
    int status = 0;
    // Retries when a signal interrupts the wait.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            throw std::runtime_error("waitpid failed");
    // A child killed by a signal reports -1, the same as result's default exit_code.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

result run(std::vector<std::string> const& args, std::string const& input)
{
    scratch_dir dir;
    // The temporary stream is flushed and closed at the end of this statement, before protoc
    // starts.
    std::ofstream(dir.file("in"), std::ios::binary) << input;

    std::vector<std::string> argv{test_paths::protoc()};
    for (auto const& include : schema_files::include_args())
        argv.push_back(include);
    argv.insert(argv.end(), args.begin(), args.end());

    result outcome;
    outcome.exit_code = spawn_and_wait(argv, dir);
    outcome.out = schema_files::read(dir.file("out"));
    outcome.err = schema_files::read(dir.file("err"));
    return outcome;
}

result decode(std::string const& schema, std::string const& message, std::string const& bytes)
{
    // The schema is a positional argument, and the raw bytes arrive on standard input.
    result outcome = run({"--decode=" + message, schema}, bytes);
    outcome.out = one_line(outcome.out);
    return outcome;
}

std::string text_of(google::protobuf::Message const& message)
{
    std::string text;
    google::protobuf::TextFormat::PrintToString(message, &text);
    return one_line(text);
}

std::string one_line(std::string const& text)
{
    std::istringstream lines(text);
    std::string line;
    std::string joined;
    while (std::getline(lines, line)) {
        auto const first = line.find_first_not_of(" \t");
        if (first == std::string::npos)
            continue;
        auto const last = line.find_last_not_of(" \t\r");
        if (!joined.empty())
            joined += ' ';
        // Example: "  name: \"x\" \r" followed by "  id: 3\n" gives "name: \"x\" id: 3"; blank
        // lines are skipped.
        joined += line.substr(first, last - first + 1);
    }
    return joined;
}

}  // namespace protoc_runner
