#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The least a host needs to move a file over kftp on TCP, for comparison
// with the network link: one blocking socket, the frames built by hand, and
// lock step (a full frame, then its acknowledgement, then the next). It
// speaks the corrected framing of write requests and reads no
// notifications. Failures throw std::runtime_error.
class bare_network_client {
public:
    bare_network_client(std::string const& address, std::uint16_t port);
    ~bare_network_client();

    bare_network_client(bare_network_client const&) = delete;
    bare_network_client& operator=(bare_network_client const&) = delete;

    // GET of `path` into `into` (at most `capacity` bytes): the file's size.
    std::size_t read_file(std::string const& path, char* into, std::size_t capacity);
    // PUT of `path` with `size` bytes.
    void write_file(std::string const& path, char const* bytes, std::size_t size);

private:
    void skip_greeting();
    void send_all(void const* bytes, std::size_t size);
    void receive_all(void* into, std::size_t size);
    std::uint16_t receive_word();
    void expect_acknowledgement();
    void send_acknowledgement();
    // The response to a write: its status frame, after any data it carries.
    void expect_status();

    int socket_ = -1;
    unsigned char frame_[2 + 16383];
};
