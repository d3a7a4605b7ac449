/*
 * Answers connect() from a per-address script. It records the endpoint, then looks up the outcome
 * for its address, and with that outcome it throws, returns an empty link, or returns a new
 * fake_connection tagged with the scripted device id. An address that was never scripted gets a
 * default outcome, which is handled as not identified.
 */
#include "support/fake_kftp_connector.hpp"

#include <stdexcept>

#include "support/fake_connection.hpp"

kelvo::dorvik::kftp_connector::link fake_kftp_connector::connect(
    kelvo::dorvik::tcp_endpoint const& endpoint, kelvo::dorvik::kftp_client_observer::kftp_client_disconnection_observer&,
    kelvo::core::engine_port&)
{
    outcome answer;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        attempts_.push_back(endpoint);
        // The lookup uses only the address; the rest of the endpoint is recorded but not used for
        // the lookup.
        auto const scripted = outcomes_.find(endpoint.address);
        if (scripted != outcomes_.end())
            answer = scripted->second;
    }
    // The failure is checked first, so an outcome with both a failure and a device id throws.
    if (!answer.failure.empty())
        throw std::runtime_error(answer.failure);
    if (answer.device_id == 0)
        return {};
    return {std::make_unique<fake_connection>(), answer.device_id};
}

void fake_kftp_connector::script(std::string const& address, outcome answer)
{
    std::lock_guard<std::mutex> lock(mutex_);
    outcomes_[address] = answer;
}

std::vector<kelvo::dorvik::tcp_endpoint> fake_kftp_connector::attempts() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return attempts_;
}
