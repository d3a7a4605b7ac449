#pragma once
#include <exception>
#include <string>

// The demangled name of the dynamic class of `thrown`, e.g.
// "kelvo::link_lost".
std::string class_name(std::exception const& thrown);
