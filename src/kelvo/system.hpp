#pragma once
#include <string>

// Questions about the host.
namespace kelvo::system {

bool little_endian();
bool big_endian();
// The calling thread's errno.
int last_error();
// Replaces text with strerror(error) and returns it.
std::string& error_message(int error, std::string& text);
std::string& error_message(std::string& text);

}  // namespace kelvo::system
