#pragma once
#include <set>

#include "kelvo/core/driver.hpp"

namespace kelvo {
namespace core {

// The process-wide registry of driver creators. Each driver type inserts its
// creator from a static initialiser while the library loads (see
// driver_registerer); the engine makes one driver of each type when it is
// built. Filled before any library thread exists, so it has no lock.
class driver_factory {
public:
    using creator = driver* (*)();

    static driver_factory& instance();

    driver_factory() = default;
    // A copy starts empty: the registry is not meant to be duplicated.
    driver_factory(driver_factory const&);
    driver_factory& operator=(driver_factory const&) = delete;

    // A creator is held at most once.
    void insert(creator make);
    // Forgets every creator. Tests call it before the engine is built, to
    // keep the library's own drivers out and insert fakes instead.
    void clear();
    // Creates (does not start) one driver per creator into `out`.
    void populate(drivers& out) const;
    // Deletes every driver of `in`, leaving it empty.
    static void deplete(drivers& in);

    std::set<creator> const& creators() const { return creators_; }

private:
    std::set<creator> creators_;
};

}  // namespace core
}  // namespace kelvo
