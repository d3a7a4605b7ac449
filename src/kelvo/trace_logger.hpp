#pragma once
#include <string>

namespace kelvo {

// A sink for the library's trace lines. The registry only refers to a
// logger: whoever creates one owns it and must remove it from the registry
// before destroying it. write() runs with the registry's mutex held, so it
// must neither trace nor change the registry (nor build a kelvo exception,
// whose constructors may trace).
class trace_logger {
public:
    trace_logger() = default;
    virtual ~trace_logger();
    virtual void write(std::string const& line) noexcept = 0;
};

}  // namespace kelvo
