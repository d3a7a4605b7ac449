/*
 * Turns the mangled name of the exception's dynamic class into readable form through the C++ ABI
 * demangler. It falls back to the raw name when demangling fails.
 */
#include "support/class_name.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

std::string class_name(std::exception const& thrown)
{
    int status = 0;
    // The demangler allocates the returned buffer with malloc, so std::free releases it.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(typeid(thrown).name(), nullptr, nullptr, &status),
                                                std::free);
    return status == 0 ? name.get() : typeid(thrown).name();
}
