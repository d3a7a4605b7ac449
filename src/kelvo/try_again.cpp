/*
 * Constructs try_again, the device's request to be asked again later. Every constructor chains to
 * one of the two that set postpone_ and pass the text to device_busy. Parts left out take the
 * defaults 1000 and "Try again", and a cause argument is accepted but not stored.
 */
#include "kelvo/try_again.hpp"

namespace kelvo {

namespace {
constexpr unsigned long default_postpone = 1000;
constexpr char const* default_text = "Try again";
}  // namespace

try_again::try_again()
    : try_again(default_postpone, default_text)
{}

try_again::try_again(unsigned long postpone)
    : try_again(postpone, default_text)
{}

try_again::try_again(char const* text)
    : try_again(default_postpone, text)
{}

try_again::try_again(std::string const& text)
    : try_again(default_postpone, text)
{}

// The postpone hint is stored unchanged, so zero stays zero.
try_again::try_again(unsigned long postpone, char const* text)
    : device_busy(text), postpone_(postpone)
{}

try_again::try_again(unsigned long postpone, std::string const& text)
    : device_busy(text), postpone_(postpone)
{}

// The overloads that take a cause drop it and fall back to the default text unless a text is
// given.
try_again::try_again(std::exception const&)
    : try_again(default_postpone, default_text)
{}

try_again::try_again(unsigned long postpone, std::exception const&)
    : try_again(postpone, default_text)
{}

try_again::try_again(char const* text, std::exception const&)
    : try_again(default_postpone, text)
{}

try_again::try_again(std::string const& text, std::exception const&)
    : try_again(default_postpone, text)
{}

try_again::try_again(unsigned long postpone, char const* text, std::exception const&)
    : try_again(postpone, text)
{}

try_again::try_again(unsigned long postpone, std::string const& text, std::exception const&)
    : try_again(postpone, text)
{}

try_again::~try_again() = default;

unsigned long try_again::postpone() const
{
    return postpone_;
}

}  // namespace kelvo
