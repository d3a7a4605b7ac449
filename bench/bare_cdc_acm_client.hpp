#pragma once
#include <cstddef>
#include <string>

// The least a host needs to move a file over kftp in CDC-ACM frames, for
// comparison with the CDC-ACM link: the tty opened as the driver opens it,
// the frames built by hand, lock step (a `more_data` frame, then its
// acknowledgement). It counts the frames it sends and receives. Failures
// throw std::runtime_error.
class bare_cdc_acm_client {
public:
    // Takes ownership of `tty`, a blocking descriptor.
    explicit bare_cdc_acm_client(int tty);
    ~bare_cdc_acm_client();

    bare_cdc_acm_client(bare_cdc_acm_client const&) = delete;
    bare_cdc_acm_client& operator=(bare_cdc_acm_client const&) = delete;

    // GET of `path` into `into` (at most `capacity` bytes): the file's size.
    std::size_t read_file(std::string const& path, char* into, std::size_t capacity);
    // PUT of `path` with `size` bytes.
    void write_file(std::string const& path, char const* bytes, std::size_t size);

    std::size_t frames() const { return frames_; }

private:
    // Puts the length word and the request header of `command` on `path`
    // at the start of the frame's payload: the header's size.
    std::size_t put_request_header(int command, std::string const& path);
    void send_frame(unsigned flags, std::size_t length);
    // One frame's flags; its payload goes to `into` (null: the frame buffer).
    unsigned receive_frame(char* into, std::size_t capacity, std::size_t& length);
    void send_acknowledgement();
    void expect_acknowledgement();
    std::size_t receive_response(char* into, std::size_t capacity);
    void write_all(char const* bytes, std::size_t size);
    void read_all(char* into, std::size_t size);

    int tty_;
    std::size_t frames_ = 0;
    char frame_[3 + 65535];
};
