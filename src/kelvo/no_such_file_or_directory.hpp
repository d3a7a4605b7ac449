#pragma once
#include <string>

#include "kelvo/host_error.hpp"
#include "kelvo/not_existing.hpp"

namespace kelvo {

// A missing device path. Note the texts: the C-string constructor says
// "do not exist.", the std::string and cause constructors "do not exists.".
class no_such_file_or_directory : public not_existing, public host_error {
public:
    no_such_file_or_directory();
    explicit no_such_file_or_directory(std::exception const& cause);
    explicit no_such_file_or_directory(char const* path);
    no_such_file_or_directory(char const* path, std::exception const& cause);
    explicit no_such_file_or_directory(std::string const& path);
    no_such_file_or_directory(std::string const& path, std::exception const& cause);
    ~no_such_file_or_directory() override;

    std::string const& object_id() const override;
    std::string const& path() const;

    std::exception& std_base() override;
    std::exception const& std_base() const override;

private:
    std::string path_;
};

}  // namespace kelvo
