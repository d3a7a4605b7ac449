/*
 * Reports USB adapters on the thread that calls run(). run() first reports the initial adapters
 * there, then runs a task_loop. plug() and unplug() post single reports to that loop and wait for
 * them. to_ is set in run() before the loop starts, and every posted report uses it.
 */
#include "support/fake_rndis_adapter_source.hpp"

fake_rndis_adapter_source::fake_rndis_adapter_source(std::vector<adapter> present) : present_(std::move(present)) {}

void fake_rndis_adapter_source::run(events& to, std::function<void()> const& ready)
{
    to_ = &to;
    // The initial adapters are reported as one batch, before ready is called.
    to.matched(present_);
    loop_.run(ready);
}

void fake_rndis_adapter_source::stop()
{
    loop_.stop();
}

bool fake_rndis_adapter_source::plug(adapter const& a)
{
    return loop_.run_and_settle([this, a] { to_->matched({a}); });
}

bool fake_rndis_adapter_source::unplug(std::uint64_t entry)
{
    return loop_.run_and_settle([this, entry] { to_->terminated({entry}); });
}
