#pragma once
#include <memory>
#include <thread>

#include "kelvo/core/message.hpp"

namespace kelvo {
namespace core {
class attachment;

// An event thread is about to end: it leaves the tables and is joined and
// deleted, unless it was handed to the disposer already. A handed thread is
// detached and may have ended before this is processed, so its id may by
// then belong to a newer event thread, which must not be joined here (it can
// be one that waits for its device to go, which needs the engine thread).
// The engine still owns the thread exactly while its listener's attachment
// and its session are the ones in the engine's tables; the message keeps a
// share of the attachment and watches the session, so that neither address
// can have been taken by a newer one meanwhile.
class event_completed : public message {
public:
    event_completed(std::thread::id const& thread, attachment& to, std::shared_ptr<session> const& s);
    void process(drivers& drivers, listeners& listeners, sessions& sessions) override;

private:
    bool still_owned(sessions const& sessions) const;

    std::thread::id const thread_;
    std::shared_ptr<attachment> const attachment_;
    unsigned long long const device_id_;
    session* const session_;
    std::weak_ptr<session> const session_alive_;
};

}  // namespace core
}  // namespace kelvo
