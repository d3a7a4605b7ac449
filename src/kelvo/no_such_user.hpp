#pragma once
#include <string>

#include "kelvo/no_such_file_or_directory.hpp"

namespace kelvo {

// The user folder "/U/<user>" of the device as a path.
std::string user_id2home_dir(unsigned int user);

// A missing user of the device: a missing "/U/<user>" folder.
class no_such_user : public no_such_file_or_directory {
public:
    no_such_user();
    explicit no_such_user(unsigned int user);
    explicit no_such_user(std::exception const& cause);
    no_such_user(unsigned int user, std::exception const& cause);
    ~no_such_user() override;

    unsigned int user_id() const;

private:
    unsigned int user_ = 0;
};

}  // namespace kelvo
