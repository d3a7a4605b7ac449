#pragma once
#include <memory>
#include <optional>
#include <string>

#include "kelvo/millis.hpp"

namespace kelvo {
namespace core {
class attachment;
class session;

// The bodies of the event threads. Each calls one listener (skipped once the
// listener has been detached); an exception that a callback lets escape is
// traced and goes no further. The session share is the thread's own.

// The device's first link (or a listener attached while the device is
// present): established, adoption, then waits for the device to go,
// reports disconnected and lets go of the session (the last one to let go
// deletes it).
void initial_link_adopted(attachment& to, std::shared_ptr<session>& s, kelvo::millis delay);
void spare_link_adopted(attachment& to, std::shared_ptr<session>& s, kelvo::millis delay);
void spare_link_lost(attachment& to, std::shared_ptr<session>& s);
void active_link_changed(attachment& to, std::shared_ptr<session>& s);
// The notifications wait until the session has been adopted.
void invoke_idling(attachment& to, std::shared_ptr<session>& s);
void invoke_battery_status_change(attachment& to, std::shared_ptr<session>& s, int percent,
                                  std::optional<bool> charging);
void invoke_notification_received(attachment& to, std::shared_ptr<session>& s, int id, std::string const& data);
void invoke_sync_required(attachment& to, std::shared_ptr<session>& s);

}  // namespace core
}  // namespace kelvo
