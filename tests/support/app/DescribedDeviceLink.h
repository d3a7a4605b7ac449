#pragma once
#include <string>

class fake_connection;

// A device's in-memory HID link holding its description record (model,
// bootloader 2.10.3, platform 1.0.0, firmware 4.2.17), as a driver thread
// publishes it to the engine, which owns it from then on.
fake_connection* describedDeviceLink(const std::string& model);

// Adds the device's current user (number 2, with master id masterId) to link.
void addCurrentUser(fake_connection& link, unsigned long long masterId);
