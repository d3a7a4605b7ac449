/*
 * Classifies an exception with dynamic_cast on the standard object from std_base(), so each
 * derived class's standard base decides the answer.
 */
#include "kelvo/exception.hpp"

#include <stdexcept>

namespace kelvo {

exception::exception() = default;

exception::exception(std::exception const&) {}

exception::~exception() = default;

bool exception::is_logic_error() const
{
    return dynamic_cast<std::logic_error const*>(&std_base()) != nullptr;
}

bool exception::is_runtime_error() const
{
    return dynamic_cast<std::runtime_error const*>(&std_base()) != nullptr;
}

}  // namespace kelvo
