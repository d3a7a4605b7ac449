#pragma once
#include "kelvo/session.hpp"

// A kelvo::session that is not the library's core session: it has no links
// (link queries answer none, device operations throw kelvo::session_expired)
// and cannot be locked. For code that must refuse foreign sessions.
class stub_session : public kelvo::session {
public:
    void* active() const override;
    bool activate(void* link) override;
    unsigned long links() const override;
    void links(std::set<void*>& out) const override;
    void state(state_t& out) const override;
    bool found(std::set<void*> const& before, std::set<void*>& out) const override;
    bool lost(std::set<void*> const& before, std::set<void*>& out) const override;
    std::string type(void* link) const override;
    bool owns_link(void* link) const override;
    void* find_link(std::string const& type) const override;
    std::string name(void* link) const override;
    placement_t placement(void* link) const override;
    unsigned long long device_id() const override;
    kelvo::disk_space disk_free() const override;
    bool fetch(std::string const& path, kelvo::entries& out) override;
    bool create(std::string const& path) override;
    void read(std::string const& path, std::ostream& out) override;
    void write(std::string const& path, std::istream& in) override;
    void merge(std::string const& path, std::istream& in) override;
    bool remove(std::string const& path) override;
    void cancel() override;
    int request(std::stringstream& header, std::stringstream& out, std::stringstream& in, bool read) override;
    bool close() override;
    void adopt() override;
};
