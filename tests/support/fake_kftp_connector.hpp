#pragma once
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "kelvo/dorvik/kftp_connector.hpp"

// Stands for opening and identifying network links: answers each address
// as the test scripted it (a device id, not identified, or an exception)
// with a fake_connection, and records every endpoint it was asked for.
class fake_kftp_connector : public kelvo::dorvik::kftp_connector {
public:
    struct outcome {
        unsigned long long device_id = 0;  // 0: not identified
        std::string failure;               // non-empty: thrown as std::runtime_error
    };

    link connect(kelvo::dorvik::tcp_endpoint const& endpoint,
                 kelvo::dorvik::kftp_client_observer::kftp_client_disconnection_observer& observer,
                 kelvo::core::engine_port& engine) override;

    void script(std::string const& address, outcome answer);
    std::vector<kelvo::dorvik::tcp_endpoint> attempts() const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, outcome> outcomes_;
    std::vector<kelvo::dorvik::tcp_endpoint> attempts_;
};
