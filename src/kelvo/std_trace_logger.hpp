#pragma once
#include "kelvo/trace_logger.hpp"

namespace kelvo {

// Writes trace lines to std::clog. Private to the library: clients reach the
// one instance through default_trace_logger().
class std_trace_logger : public trace_logger {
public:
    void write(std::string const& line) noexcept override;
};

}  // namespace kelvo
