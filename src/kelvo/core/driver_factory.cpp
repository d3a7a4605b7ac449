/*
 * Holds the set of driver creators and turns it into drivers. populate calls each creator once;
 * deplete deletes every driver.
 */
#include "kelvo/core/driver_factory.hpp"

namespace kelvo {
namespace core {

driver_factory& driver_factory::instance()
{
    static driver_factory registry;
    return registry;
}

// Copies nothing: the new factory starts without creators.
driver_factory::driver_factory(driver_factory const&) {}

void driver_factory::insert(creator make)
{
    creators_.insert(make);
}

void driver_factory::clear()
{
    creators_.clear();
}

void driver_factory::populate(drivers& out) const
{
    for (creator make : creators_)
        out.insert(make());
}

void driver_factory::deplete(drivers& in)
{
    while (!in.empty()) {
        auto first = in.begin();
        driver* doomed = *first;
        // Erased before the delete, so the set never holds a deleted pointer.
        in.erase(first);
        delete doomed;
    }
}

}  // namespace core
}  // namespace kelvo
