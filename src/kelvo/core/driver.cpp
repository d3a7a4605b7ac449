/*
 * Default driver behaviour: suspend stops, resume starts, and connect or disconnect requests do
 * nothing.
 */
#include "kelvo/core/driver.hpp"

namespace kelvo {
namespace core {

driver::~driver() = default;

void driver::suspend()
{
    stop();
}

void driver::resume()
{
    start();
}

void driver::connect_device(std::string const&) {}

void driver::disconnect_device(std::string const&) {}

}  // namespace core
}  // namespace kelvo
