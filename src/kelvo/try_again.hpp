/*
 * Declares try_again, a device_busy that carries a postpone hint; the constructors cover each mix
 * of hint, text and cause.
 */
#pragma once
#include <string>

#include "kelvo/device_busy.hpp"

namespace kelvo {

// The device asks to be asked again later; postpone() is a hint (default 1000).
class try_again : public device_busy {
public:
    try_again();
    explicit try_again(unsigned long postpone);
    explicit try_again(char const* text);
    explicit try_again(std::string const& text);
    try_again(unsigned long postpone, char const* text);
    try_again(unsigned long postpone, std::string const& text);
    explicit try_again(std::exception const& cause);
    try_again(unsigned long postpone, std::exception const& cause);
    try_again(char const* text, std::exception const& cause);
    try_again(std::string const& text, std::exception const& cause);
    try_again(unsigned long postpone, char const* text, std::exception const& cause);
    try_again(unsigned long postpone, std::string const& text, std::exception const& cause);
    ~try_again() override;

    // Returns the hint given to the constructor, or 1000 when none was given.
    unsigned long postpone() const;

private:
    // Set at construction and never changed afterwards, since no member writes it.
    unsigned long postpone_;
};

}  // namespace kelvo
