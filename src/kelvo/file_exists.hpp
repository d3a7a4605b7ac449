#pragma once
#include <string>

#include "kelvo/operation_not_permitted.hpp"

namespace kelvo {

// The path is kept but never shown: the text stays "Operation not permitted.".
class file_exists : public operation_not_permitted {
public:
    file_exists();
    explicit file_exists(std::exception const& cause);
    explicit file_exists(char const* path);
    file_exists(char const* path, std::exception const& cause);
    explicit file_exists(std::string const& path);
    file_exists(std::string const& path, std::exception const& cause);
    ~file_exists() override;

    std::string const& path() const;

private:
    std::string path_;
};

}  // namespace kelvo
