#pragma once
#include <exception>

namespace kelvo {

// Root of the library's exception family. Every thrown object is also a
// standard exception through exactly one standard base, reachable with
// std_base(); the text lives there (what()).
class exception {
public:
    virtual ~exception();
    virtual std::exception& std_base() = 0;
    virtual std::exception const& std_base() const = 0;

    bool is_logic_error() const;
    bool is_runtime_error() const;

protected:
    exception();
    // The cause is accepted and ignored throughout the family.
    explicit exception(std::exception const& cause);
};

}  // namespace kelvo
