// The user and credential operations of kelvo::session: they read the
// records under "/U" and change them only by merging partial records, never
// by a query.
#include <sstream>
#include <stdexcept>
#include <string>

#include "kelvo/bad_data.hpp"
#include "kelvo/invalid_content.hpp"
#include "kelvo/invalid_parameter.hpp"
#include "kelvo/no_such_file_or_directory.hpp"
#include "kelvo/no_such_user.hpp"
#include "kelvo/prerequisite_not_met.hpp"
#include "kelvo/session.hpp"
#include "kelvo/session_lock.hpp"
#include "kelvo/trace.hpp"
#include "user_database.pb.h"
#include "user_id.pb.h"

namespace kelvo {
namespace {

char const* const trace_file = "src/kelvo/session";
char const* const user_db_path = "/U/UDB.BPB";
std::string::size_type const password_limit = 16;  // the size of the record's token field

std::string user_folder(std::string const& name)
{
    return "/U/" + name;
}

std::string user_record_path(std::string const& folder_name)
{
    return user_folder(folder_name) + "/USERID.BPB";
}

std::string user_record_path(unsigned int user)
{
    return user_record_path(std::to_string(user));
}

// The operations read and merge through the session's own file operations,
// which are not const.
session& mutable_handle(session const& handle)
{
    return const_cast<session&>(handle);
}

template <class Record>
Record read_record(session& handle, std::string const& path)
{
    std::stringstream bytes;
    handle.read(path, bytes);
    Record record;
    if (!record.ParseFromIstream(&bytes))
        throw bad_data();
    return record;
}

void merge_record(session& handle, std::string const& path, google::protobuf::Message const& part)
{
    std::stringstream bytes;
    part.SerializeToOstream(&bytes);
    handle.merge(path, bytes);
}

// A user folder's number as std::stoi reads its name (leading blanks, a sign
// and trailing characters allowed; a negative number wraps). A name that is
// no number is traced for `function` and answers false.
bool user_number(std::string const& name, char const* function, uint32& number)
{
    try {
        number = static_cast<uint32>(std::stoi(name, nullptr, 10));
        return true;
    } catch (std::invalid_argument const& failure) {
        tracef(trace_file, __LINE__, function, "%s", failure.what());
    } catch (std::out_of_range const& failure) {
        tracef(trace_file, __LINE__, function, "%s", failure.what());
    }
    return false;
}

// The user folders under "/U", in name order.
entries user_folders(session& handle)
{
    entries listing;
    handle.fetch("/U", listing);
    for (auto at = listing.begin(); at != listing.end();)
        at = at->type() == entry::directory ? std::next(at) : listing.erase(at);
    return listing;
}

}  // namespace

unsigned int session::current_user() const
{
    return read_record<data::PbUserDb>(mutable_handle(*this), user_db_path).current_user_index();
}

void session::current_user(unsigned int user)
{
    data::PbUserDb part;
    part.set_current_user_index(user);
    try {
        merge_record(*this, user_db_path, part);
    } catch (invalid_content const& refused) {
        throw no_such_user(user, refused);
    }
}

std::set<uint32> session::users() const
{
    std::set<uint32> numbers;
    for (entry const& folder : user_folders(mutable_handle(*this))) {
        uint32 number = 0;
        if (user_number(folder.name(), "std::set<uint32> kelvo::session::users() const", number))
            numbers.insert(number);
    }
    return numbers;
}

unsigned long long session::master_id(unsigned int user) const
{
    data::PbUserIdentifier record;
    try {
        record = read_record<data::PbUserIdentifier>(mutable_handle(*this), user_record_path(user));
    } catch (no_such_file_or_directory const& missing) {
        throw no_such_user(user, missing);
    }
    if (!record.has_master_identifier())
        throw prerequisite_not_met("Master id not set.");
    return record.master_identifier();
}

uint32 session::user_id(uint64 master_id) const
{
    static char const* const function = "kelvo::uint32 kelvo::session::user_id(kelvo::uint64) const";
    session& handle = mutable_handle(*this);
    // The records must come from one state of the device. no_revoke: a cancel
    // meant for the caller's operation stays pending.
    session_lock lock(handle, session_lock::no_revoke);
    for (entry const& folder : user_folders(handle)) {
        uint32 candidate = 0;
        if (!user_number(folder.name(), function, candidate))
            continue;
        std::stringstream bytes;
        try {
            handle.read(user_record_path(folder.name()), bytes);
        } catch (no_such_file_or_directory const& missing) {
            tracef(trace_file, __LINE__, function, "%s", missing.what());
            continue;
        }
        data::PbUserIdentifier record;
        if (record.ParseFromIstream(&bytes) && record.has_master_identifier() &&
            record.master_identifier() == master_id)
            return candidate;
    }
    throw prerequisite_not_met("Master id not assigned.");
}

void session::update_credentials(unsigned int user, unsigned long long master_id, std::string const& password)
{
    if (password.size() > password_limit)
        throw invalid_parameter("password");

    // The device keeps the password itself as an unenciphered token: that is
    // its record format. The bytes go to the device only, never to a trace.
    data::PbUserIdentifier part;
    part.set_master_identifier(master_id);
    part.mutable_password_token()->set_token(password);
    part.mutable_password_token()->set_encrypted(false);
    try {
        merge_record(*this, user_record_path(user), part);
    } catch (no_such_file_or_directory const& missing) {
        throw no_such_user(user, missing);
    }
}

}  // namespace kelvo
