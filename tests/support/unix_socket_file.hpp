#pragma once
#include <string>

// A unix stream socket at a path of the test's choosing, as a display
// server's (a Wayland compositor's) socket: it accepts connections until
// stop_listening(), after which its file stays behind, as the socket of a
// server that ended without removing it. The file goes with the object.
class unix_socket_file {
public:
    explicit unix_socket_file(std::string path);
    ~unix_socket_file();
    unix_socket_file(unix_socket_file const&) = delete;
    unix_socket_file& operator=(unix_socket_file const&) = delete;

    // False when the socket could not be made.
    bool listening() const { return fd_ >= 0; }
    void stop_listening();

private:
    std::string path_;
    int fd_ = -1;
    bool made_ = false;  // the file is this object's
};
