/*
 * Replaces the driver registry with the two fake drivers and then creates the engine, once per
 * process.
 */
#include "support/fake_drivers.hpp"

#include "kelvo/core/driver_factory.hpp"
#include "kelvo/core/driver_registerer.hpp"
#include "kelvo/core/engine.hpp"
#include "support/fake_driver.hpp"
#include "support/fake_power_driver.hpp"

void install_fake_drivers()
{
    // The function-local static runs its initialiser once, even with concurrent callers, so later
    // calls do nothing.
    static bool const installed = [] {
        auto& registry = kelvo::core::driver_factory::instance();
        registry.clear();
        registry.insert(&kelvo::core::driver_registerer<fake_driver>::constructor);
        registry.insert(&kelvo::core::driver_registerer<fake_power_driver>::constructor);
        // The registry holds only the fakes by the time the engine is created.
        kelvo::core::engine::instance();
        return true;
    }();
    (void)installed;
}
