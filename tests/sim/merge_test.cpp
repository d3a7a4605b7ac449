/*
 * Checks how the simulated device merges records sent by the host. It covers which fields of a
 * user identifier, device information or user database change, and which paths and payloads are
 * refused with which status. It also covers the optional mode that appends to files of unknown
 * type.
 */
#include <gtest/gtest.h>

#include "device.pb.h"
#include "kftp_error.pb.h"
#include "sim/direct_link.hpp"
#include "sim/simulated_device.hpp"
#include "user_database.pb.h"
#include "user_id.pb.h"

namespace {

class merge_test : public ::testing::Test {
protected:
    // The fixture device is identified, has user 0 with an identifier record and a folder /U/1
    // without a record, and has user 0 as the current user.
    merge_test()
    {
        data::PbDeviceInfo info;
        info.set_deviceid("0A1B2C3D");
        info.set_model_name("M1");
        device.set_device_info(info);
        data::PbUserIdentifier user;
        user.set_master_identifier(77);
        user.set_email("a@example.com");
        device.add_user(0, user);
        device.make_directory("/U/1");
        device.set_current_user(0);
    }

    // A missing or unparsable file fails the test but still returns an empty record, so the
    // caller's checks go on running.
    template <typename Record>
    Record stored(std::string const& path)
    {
        Record record;
        auto const bytes = device.file(path);
        EXPECT_TRUE(bytes && record.ParseFromString(*bytes)) << path;
        return record;
    }

    sim::simulated_device device;
    sim::direct_link link{device};
};

TEST_F(merge_test, merges_single_fields_into_the_user_identifier)
{
    data::PbUserIdentifier update;
    update.set_master_identifier(99);
    update.mutable_password_token()->set_token("secret");
    update.mutable_password_token()->set_encrypted(false);
    ASSERT_EQ(link.merge("/U/0/USERID.BPB", update.SerializeAsString()).reply.status, 0);

    auto const merged = stored<data::PbUserIdentifier>("/U/0/USERID.BPB");
    EXPECT_EQ(merged.master_identifier(), 99u);
    EXPECT_EQ(merged.email(), "a@example.com") << "fields the host did not send stay";
    EXPECT_EQ(merged.password_token().token(), "secret");

    ASSERT_EQ(link.merge("/U/1/USERID.BPB", update.SerializeAsString()).reply.status, 0)
        << "a user folder without its record gets one";
    EXPECT_EQ(stored<data::PbUserIdentifier>("/U/1/USERID.BPB").master_identifier(), 99u);
}

TEST_F(merge_test, merges_the_device_information)
{
    data::PbDeviceInfo update;
    update.set_model_name("M2");
    ASSERT_EQ(link.merge("/DEVICE.BPB", update.SerializeAsString()).reply.status, 0);
    auto const merged = stored<data::PbDeviceInfo>("/DEVICE.BPB");
    EXPECT_EQ(merged.model_name(), "M2");
    EXPECT_EQ(merged.deviceid(), "0A1B2C3D");
    // The device's own id follows the stored record, which the update left untouched.
    EXPECT_EQ(device.device_id(), "0A1B2C3D");
}

TEST_F(merge_test, switches_the_current_user_only_to_an_existing_user)
{
    data::PbUserDb database;
    database.set_current_user_index(1);
    // Index 1 names the user folder made in the fixture, so the switch is accepted. Index 5 has no
    // folder, so it is refused and the earlier index is kept.
    ASSERT_EQ(link.merge("/U/UDB.BPB", database.SerializeAsString()).reply.status, 0);
    EXPECT_EQ(stored<data::PbUserDb>("/U/UDB.BPB").current_user_index(), 1u);

    database.set_current_user_index(5);
    EXPECT_EQ(link.merge("/U/UDB.BPB", database.SerializeAsString()).reply.status,
              protocol::INVALID_CONTENT);
    EXPECT_EQ(stored<data::PbUserDb>("/U/UDB.BPB").current_user_index(), 1u);
}

TEST_F(merge_test, refuses_what_it_cannot_merge)
{
    struct refusal {
        char const* what;
        char const* path;
        std::string bytes;
        int status;
    } const cases[] = {
        {"a file of no known record type", "/U/0/OTHER.BPB", "", protocol::OPERATION_NOT_PERMITTED},
        {"a record of a missing user", "/U/5/USERID.BPB", "", protocol::NO_SUCH_FILE_OR_DIRECTORY},
        {"bytes that are no message", "/U/0/USERID.BPB", "\xff\xff", protocol::INVALID_CONTENT},
    };
    // Snapshot taken before the refused merges: afterwards the record must be unchanged, and no
    // file may exist for the unknown type.
    auto const before = device.file("/U/0/USERID.BPB");
    for (auto const& c : cases)
        EXPECT_EQ(link.merge(c.path, c.bytes).reply.status, c.status) << c.what;
    EXPECT_EQ(device.file("/U/0/USERID.BPB"), before);
    EXPECT_FALSE(device.file("/U/0/OTHER.BPB"));

    // The update is empty, so the refusal can only come from the stored bytes failing to parse.
    device.put_file("/U/0/USERID.BPB", "\xff\xff");
    EXPECT_EQ(link.merge("/U/0/USERID.BPB", "").reply.status, protocol::UNIDENTIFIED_DEVICE_ERROR)
        << "a stored record that does not parse";
}

TEST_F(merge_test, may_append_to_files_of_no_known_record_type)
{
    // With appending on, the second merge extends the file made by the first, giving "abcd". The
    // target folder must still exist. Names of known records still go the record way, so a missing
    // user is still refused.
    device.update([](sim::device_state& state) { state.append_unknown_merges = true; });
    EXPECT_EQ(link.merge("/U/0/OTHER.BPB", "ab").reply.status, 0);
    EXPECT_EQ(link.merge("/U/0/OTHER.BPB", "cd").reply.status, 0);
    EXPECT_EQ(device.file("/U/0/OTHER.BPB"), "abcd");
    EXPECT_EQ(link.merge("/NONE/OTHER.BPB", "ab").reply.status, protocol::NO_SUCH_FILE_OR_DIRECTORY);
    EXPECT_EQ(link.merge("/U/5/USERID.BPB", "").reply.status, protocol::NO_SUCH_FILE_OR_DIRECTORY)
        << "known records are merged as records still";
}

}  // namespace
