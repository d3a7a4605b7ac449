#pragma once
#include <memory>

#include "kelvo/dorvik/tcp_stream_pair.hpp"
#include "pause_point.hpp"

// A stream pair that hands everything to another and lets a test hold the
// thread that has just written or read, with what it wrote or read.
class hooked_stream_pair : public kelvo::dorvik::tcp_stream_pair {
public:
    struct points {
        pause_point after_write;
        pause_point after_read;
    };

    hooked_stream_pair(std::unique_ptr<tcp_stream_pair> inner, points& pauses);

    void open(event_handler handler) override { inner_->open(std::move(handler)); }
    void run() override { inner_->run(); }
    void stop() override { inner_->stop(); }
    void close() override { inner_->close(); }
    void drop() override { inner_->drop(); }
    status state(side which) const override { return inner_->state(which); }
    bool has_bytes_available() const override { return inner_->has_bytes_available(); }
    long read(void* into, std::size_t size, int wait_ms) override;
    bool write(void const* bytes, std::size_t size, int wait_ms) override;
    void watch_input() override { inner_->watch_input(); }
    int error_code(side which) const override { return inner_->error_code(which); }
    std::string error_description(side which) const override { return inner_->error_description(which); }

private:
    std::unique_ptr<tcp_stream_pair> inner_;
    points& pauses_;
};
