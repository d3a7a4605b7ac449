#pragma once

// Makes the engine's drivers one fake_driver and one fake_power_driver and
// builds the engine, keeping the library's own drivers out. Call it before
// anything else in the test binary reaches the engine; later calls do
// nothing.
void install_fake_drivers();
