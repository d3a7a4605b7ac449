/*
 * A connection_error whose standard base is std::runtime_error, which holds the text. Constructors
 * may take a text, a cause, both or neither, and std_base() exposes that runtime_error.
 */
#pragma once
#include "kelvo/connection_error.hpp"
#include <stdexcept>
#include <string>

namespace kelvo {

class filesystem_corrupted : public std::runtime_error, public connection_error {
public:
    filesystem_corrupted();
    explicit filesystem_corrupted(std::exception const& cause);
    explicit filesystem_corrupted(char const* text);
    filesystem_corrupted(char const* text, std::exception const& cause);
    explicit filesystem_corrupted(std::string const& text);
    filesystem_corrupted(std::string const& text, std::exception const& cause);
    ~filesystem_corrupted() override;

    std::exception& std_base() override;
    std::exception const& std_base() const override;
};

}  // namespace kelvo
