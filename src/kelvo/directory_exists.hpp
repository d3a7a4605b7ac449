#pragma once
#include <string>

#include "kelvo/operation_not_permitted.hpp"

namespace kelvo {

// The path is kept but never shown: the text stays "Operation not permitted.".
class directory_exists : public operation_not_permitted {
public:
    directory_exists();
    explicit directory_exists(std::exception const& cause);
    explicit directory_exists(char const* path);
    directory_exists(char const* path, std::exception const& cause);
    explicit directory_exists(std::string const& path);
    directory_exists(std::string const& path, std::exception const& cause);
    ~directory_exists() override;

    std::string const& path() const;

private:
    std::string path_;
};

}  // namespace kelvo
