#pragma once
#include <vector>

#include "kelvo/dorvik/rndis_adapter_source.hpp"
#include "support/task_loop.hpp"

// Stands for the USB adapter watcher: reports the adapters the test set as
// present when watching begins, then those it plugs and unplugs, on the
// matcher thread.
class fake_rndis_adapter_source : public kelvo::dorvik::rndis_adapter_source {
public:
    explicit fake_rndis_adapter_source(std::vector<adapter> present = {});

    void run(events& to, std::function<void()> const& ready) override;
    void stop() override;

    // Each returns once the matcher thread has handled it.
    bool plug(adapter const& a);
    bool unplug(std::uint64_t entry);

private:
    task_loop loop_;
    std::vector<adapter> present_;
    events* to_ = nullptr;
};
