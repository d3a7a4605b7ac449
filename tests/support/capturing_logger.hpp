#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "kelvo/trace_logger.hpp"

// A trace logger that keeps every line; registered for its lifetime unless
// asked not to be.
class capturing_logger : public kelvo::trace_logger {
public:
    explicit capturing_logger(bool register_now = true);
    ~capturing_logger() override;

    void write(std::string const& line) noexcept override;

    std::vector<std::string> lines() const;
    // The lines without their leading "HH:MM:SS " time.
    std::vector<std::string> lines_without_time() const;
    // Whether any captured line contains the text.
    bool contains(std::string const& text) const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};
