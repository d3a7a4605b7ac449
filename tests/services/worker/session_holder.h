#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "kelvo/session.hpp"
#include "kelvo/session_lock.hpp"
#include "support/hang_limit.hpp"

// Holds the session's lock on a thread of its own for as long as it lives
// (10 s at most), as another client of the device library would: a
// worker's try-mode lock then finds the session busy.
class SessionHolder {
public:
    explicit SessionHolder(kelvo::session& session)
        : _thread([this, &session] { hold(session); })
    {
        std::unique_lock<std::mutex> lock(_mutex);
        _changed.wait_for(lock, test_limits::hang_limit, [this] { return _holding; });
    }

    ~SessionHolder()
    {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _released = true;
            _changed.notify_all();
        }
        _thread.join();
    }

    SessionHolder(const SessionHolder&) = delete;
    SessionHolder& operator=(const SessionHolder&) = delete;

    bool holding()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _holding;
    }

private:
    void hold(kelvo::session& session)
    {
        kelvo::session_lock held(session, 0);
        std::unique_lock<std::mutex> lock(_mutex);
        _holding = true;
        _changed.notify_all();
        _changed.wait_for(lock, test_limits::hang_limit, [this] { return _released; });
    }

    std::mutex _mutex;
    std::condition_variable _changed;
    bool _holding = false;
    bool _released = false;
    std::thread _thread;
};
