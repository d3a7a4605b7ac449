/*
 * Builds logic-error messages for a refused operation. A given text becomes "Operation '<text>'
 * not permitted.", and without text the message is "Operation not permitted."; nothing is traced.
 * Causes are not stored, and std_base returns the std::exception part.
 */
#include "kelvo/operation_not_permitted.hpp"

namespace kelvo {

operation_not_permitted::operation_not_permitted()
    : std::logic_error("Operation not permitted.")
{}

operation_not_permitted::operation_not_permitted(std::exception const&)
    : std::logic_error("Operation not permitted.")
{}

// For "format" the message is "Operation 'format' not permitted.".
operation_not_permitted::operation_not_permitted(char const* text)
    : std::logic_error(std::string("Operation '") + text + "' not permitted.")
{}

operation_not_permitted::operation_not_permitted(char const* text, std::exception const&)
    : std::logic_error(std::string("Operation '") + text + "' not permitted.")
{}

operation_not_permitted::operation_not_permitted(std::string const& text)
    : std::logic_error(std::string("Operation '") + text + "' not permitted.")
{}

operation_not_permitted::operation_not_permitted(std::string const& text, std::exception const&)
    : std::logic_error(std::string("Operation '") + text + "' not permitted.")
{}

operation_not_permitted::~operation_not_permitted() = default;

std::exception& operation_not_permitted::std_base()
{
    return *this;
}

std::exception const& operation_not_permitted::std_base() const
{
    return *this;
}

}  // namespace kelvo
