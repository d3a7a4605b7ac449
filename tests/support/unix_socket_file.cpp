/*
 * Binds and listens on a unix stream socket at the given path. made_ records that bind created the
 * file, so the destructor unlinks only a file that this object made.
 */
#include "support/unix_socket_file.hpp"

#include <cstring>
#include <utility>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

unix_socket_file::unix_socket_file(std::string path) : path_(std::move(path))
{
    sockaddr_un address = {};
    // The path must leave room in sun_path for the terminating zero that the zeroed address
    // supplies. A longer one is refused with fd_ left at -1, so listening() is false.
    if (path_.size() >= sizeof address.sun_path)
        return;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path_.data(), path_.size());
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    made_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr const*>(&address), sizeof address) == 0;
    if (!made_ || ::listen(fd_, 4) != 0)
        stop_listening();
}

unix_socket_file::~unix_socket_file()
{
    stop_listening();
    if (made_)
        ::unlink(path_.c_str());
}

void unix_socket_file::stop_listening()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}
