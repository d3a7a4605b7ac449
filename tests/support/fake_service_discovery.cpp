/*
 * Simulates DNS-SD on a task_loop that run() runs on the calling thread. The engine's calls,
 * stop_browsing() and resolve(), post their answers to the loop, so they arrive later on that
 * thread. The test's announce() and remove() post found or removed reports and wait for them.
 * mutex_ guards the address table and counters, which are used from several threads; to_ is used
 * only inside posted tasks.
 */
#include "support/fake_service_discovery.hpp"

void fake_service_discovery::run(events& to, std::function<void()> const& ready)
{
    to_ = &to;
    loop_.run(ready);
}

void fake_service_discovery::stop()
{
    loop_.stop();
}

void fake_service_discovery::stop_browsing()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++browse_stops_;
    }
    // The answer is posted, so the engine hears of it on the loop thread and not inside its own
    // call.
    loop_.post([this] { to_->browsing_stopped(); });
}

void fake_service_discovery::browse()
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++browses_;
}

void fake_service_discovery::resolve(service const& s, std::chrono::milliseconds)
{
    std::vector<address> found;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto const known = addresses_.find(s.name);
        // The lookup is by instance name only, in the addresses stored by announce().
        if (known != addresses_.end())
            found = known->second;
    }
    // The task captures copies of s and found; a later announce() does not change this answer, and
    // an empty list gives not_resolved.
    loop_.post([this, s, found] {
        if (found.empty())
            to_->not_resolved(s);
        else
            to_->resolved(s, found);
    });
}

bool fake_service_discovery::announce(service const& s, std::vector<address> const& addresses)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The addresses are stored before found is posted, so a resolve() that the report triggers
        // sees them.
        addresses_[s.name] = addresses;
    }
    return loop_.run_and_settle([this, s] { to_->found(s); });
}

bool fake_service_discovery::remove(service const& s)
{
    return loop_.run_and_settle([this, s] { to_->removed(s); });
}

bool fake_service_discovery::settle()
{
    // An empty task, so settling waits only for the work queued before it and what it sets off.
    return loop_.run_and_settle([] {});
}

int fake_service_discovery::browses() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return browses_;
}

int fake_service_discovery::browse_stops() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return browse_stops_;
}
