#include <gtest/gtest.h>

#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/unknown_field_set.h>

#include <sstream>

#include "broadcast.pb.h"
#include "device.pb.h"
#include "kftp_error.pb.h"
#include "kftp_notification.pb.h"
#include "kftp_request.pb.h"
#include "nanopb.pb.h"
#include "schema_files.hpp"
#include "structures.pb.h"
#include "types.pb.h"
#include "wire_vector.hpp"

namespace pb = google::protobuf;

namespace {

// A message type with a repeated enum of types.proto, declared both ways; no
// schema of this file set has one. Built on the generated pool.
class feature_lists {
public:
    // message FeatureLists {
    //   repeated PbFeatureType unpacked = 1;
    //   repeated PbFeatureType packed = 2 [packed = true];
    // }
    feature_lists() : pool_(&schema_files::generated_pool())
    {
        pb::FileDescriptorProto file;
        file.set_name("feature_lists.proto");
        file.add_dependency("types.proto");
        auto* message = file.add_message_type();
        message->set_name("FeatureLists");
        add_list(*message, "unpacked", 1, false);
        add_list(*message, "packed", 2, true);
        type_ = pool_.BuildFile(file)->FindMessageTypeByName("FeatureLists");
    }

    std::unique_ptr<pb::Message> parse(std::string const& bytes)
    {
        std::unique_ptr<pb::Message> message(factory_.GetPrototype(type_)->New());
        EXPECT_TRUE(message->ParseFromString(bytes));
        return message;
    }

    std::vector<int> values(pb::Message const& message, char const* field)
    {
        auto const* f = type_->FindFieldByName(field);
        auto const* r = message.GetReflection();
        std::vector<int> list;
        for (int i = 0; i < r->FieldSize(message, f); ++i)
            list.push_back(r->GetRepeatedEnumValue(message, f, i));
        return list;
    }

private:
    static void add_list(pb::DescriptorProto& message, char const* name, int number, bool packed)
    {
        auto* field = message.add_field();
        field->set_name(name);
        field->set_number(number);
        field->set_label(pb::FieldDescriptorProto::LABEL_REPEATED);
        field->set_type(pb::FieldDescriptorProto::TYPE_ENUM);
        field->set_type_name(".PbFeatureType");
        if (packed)
            field->mutable_options()->set_packed(true);
    }

    pb::DescriptorPool pool_;
    pb::DynamicMessageFactory factory_;
    pb::Descriptor const* type_ = nullptr;
};

std::vector<uint64_t> unknown_varints(pb::Message const& message, int number)
{
    std::vector<uint64_t> found;
    auto const& unknown = message.GetReflection()->GetUnknownFields(message);
    for (int i = 0; i < unknown.field_count(); ++i)
        if (unknown.field(i).number() == number && unknown.field(i).type() == pb::UnknownField::TYPE_VARINT)
            found.push_back(unknown.field(i).varint());
    return found;
}

// A stream over bytes held elsewhere (an istringstream would copy them).
class bytes_buffer : public std::streambuf {
public:
    explicit bytes_buffer(std::string& bytes) { setg(bytes.data(), bytes.data(), bytes.data() + bytes.size()); }
};

// A record nested `depth` levels deep: PbSourceDevice collectors, each with
// a name, the innermost first.
std::string collector_chain(int depth)
{
    PbSourceDevice device;
    device.set_name("x");
    for (int level = 0; level < depth; ++level) {
        PbSourceDevice outer;
        outer.set_name("x");
        *outer.mutable_collector() = device;
        device = outer;
    }
    return device.SerializeAsString();
}

}  // namespace

// Older runtimes dropped undeclared values inside a packed run of a repeated
// enum. protobuf 3.21 keeps them among the unknown fields of the message (and
// writes them back unpacked after the declared fields): the value is not in
// the list, and nothing is lost.
TEST(schema_runtime, undeclared_values_of_a_repeated_enum_are_kept_either_way)
{
    feature_lists lists;
    struct arrival {
        char const* how;
        std::string bytes;
        char const* field;
        int number;
        std::string written;
    };
    for (auto const& a : std::vector<arrival>{
             {"packed into the unpacked field", bytes_from("0A 03 01 21 02"), "unpacked", 1, "08 01 08 02 08 21"},
             {"unpacked into the unpacked field", bytes_from("08 01 08 21 08 02"), "unpacked", 1, "08 01 08 02 08 21"},
             {"packed into the packed field", bytes_from("12 03 01 21 02"), "packed", 2, "12 02 01 02 10 21"},
             {"unpacked into the packed field", bytes_from("10 01 10 21 10 02"), "packed", 2, "12 02 01 02 10 21"},
         }) {
        SCOPED_TRACE(a.how);
        auto const message = lists.parse(a.bytes);
        EXPECT_EQ(lists.values(*message, a.field), (std::vector<int>{1, 2}));
        EXPECT_EQ(unknown_varints(*message, a.number), std::vector<uint64_t>{33});
        std::string const written = message->SerializeAsString();
        EXPECT_EQ(hex_of(written), a.written);

        auto const again = lists.parse(written);
        EXPECT_EQ(lists.values(*again, a.field), (std::vector<int>{1, 2}));
        EXPECT_EQ(unknown_varints(*again, a.number), std::vector<uint64_t>{33});
    }
}

// The nesting limit is the one the records rely on: 100 levels of embedded
// messages below the record parsed.
TEST(schema_runtime, nesting_deeper_than_100_levels_does_not_parse)
{
    PbSourceDevice device;
    EXPECT_TRUE(device.ParseFromString(collector_chain(100)));
    EXPECT_FALSE(device.ParseFromString(collector_chain(101)));
}

// Older runtimes refused a stream of more than 64 MiB; protobuf 3.21 sets no
// such limit on ParseFromIstream, and a larger record parses whole.
TEST(schema_runtime, a_record_over_64_mib_parses_whole)
{
    std::size_t const size = (64u << 20) + 1024;
    // model_name "M1", then git_hash (field 12) with a varint length.
    std::string bytes = bytes_from("3A 02 \"M1\" 62");
    for (std::size_t rest = size; rest != 0; rest >>= 7)
        bytes += static_cast<char>((rest & 0x7f) | (rest >> 7 ? 0x80 : 0));
    bytes.append(size, '\x5a');

    bytes_buffer buffer(bytes);
    std::istream in(&buffer);
    data::PbDeviceInfo device;
    ASSERT_TRUE(device.ParseFromIstream(&in));
    EXPECT_EQ(device.git_hash().size(), size);
    EXPECT_EQ(device.git_hash().find_first_not_of('\x5a'), std::string::npos);
    EXPECT_EQ(device.model_name(), "M1");
}

// What the generated classes offer for the options, validity tests and
// defaults (accessor names are lower-cased by protoc 3.21).
TEST(schema_runtime, generated_options_validity_and_defaults)
{
    auto const* millis = PbTime::descriptor()->FindFieldByName("millis");
    EXPECT_EQ(millis->options().GetExtension(type), MILLIS);
    auto const* specifier = PbVersion::descriptor()->FindFieldByName("specifier");
    EXPECT_EQ(specifier->options().GetExtension(nanopb).max_size(), 32);
    EXPECT_FALSE(PbVersion::descriptor()->options().GetExtension(is_union));
    EXPECT_FALSE(specifier->options().HasExtension(range));

    for (int valid : {0, 13, 20, 33, 52, 81})
        EXPECT_TRUE(PbDataType_IsValid(valid)) << valid;
    for (int invalid : {14, 19, 34, 51, 82})
        EXPECT_FALSE(PbDataType_IsValid(invalid)) << invalid;
    for (int valid : {-1, 0, 10, 15})
        EXPECT_TRUE(PbSwimmingStyle_IsValid(valid)) << valid;
    for (int invalid : {1, 9, 16})
        EXPECT_FALSE(PbSwimmingStyle_IsValid(invalid)) << invalid;

    EXPECT_EQ(PbWeek().week_start_day(), MONDAY);
    EXPECT_EQ(PbAutoLapSettings().automatic_lap(), PbAutoLapSettings_PbAutomaticLap_AUTOMATIC_LAP_OFF);
    EXPECT_EQ(PbPerceivedLoad().session_rpe(), RPE_MODERATE);
    EXPECT_FALSE(PbPerceivedLoad().has_session_rpe());
    EXPECT_EQ(PbStravaSegmentTarget().strava_segment_type(), PbStravaSegmentTarget::STRAVA_SEGMENT_TYPE_RIDE);
    EXPECT_EQ(PbStrideSensorCalibSettings().running_factor_source(),
              PbStrideSensorCalibSettings::RUNNING_FACTOR_SOURCE_DEFAULT);
    EXPECT_EQ(PbLocation().fix(), PbLocation_Fix_FIX_NONE);
    EXPECT_FALSE(PbSubcomponentInfo().version().has_major());
    EXPECT_FALSE(PbSourceDevice().collector().has_collector());

    pBBroadcastMessage broadcast;
    broadcast.set_pbneshtoadditionalinfo("\x01\x02\x03");
    EXPECT_EQ(hex_of(broadcast.SerializeAsString()), "82 01 03 01 02 03");
    data::PbDeviceInfo device;
    device.set_deviceid("0012ABCD");
    EXPECT_EQ(device.deviceid(), "0012ABCD");
}

TEST(schema_runtime, kftp_validity_and_defaults)
{
    for (int valid : {0, 2, 100, 108, 200, 209})
        EXPECT_TRUE(protocol::PbKFtpError_IsValid(valid)) << valid;
    for (int invalid : {3, 99, 109, 199, 210, -1})
        EXPECT_FALSE(protocol::PbKFtpError_IsValid(invalid)) << invalid;

    protocol::PbKFtpFactoryResetParams reset;
    ASSERT_TRUE(reset.ParseFromString(bytes_from("08 00")));
    EXPECT_TRUE(reset.do_factory_defaults());
    EXPECT_FALSE(reset.ota_fwupdate());
    EXPECT_FALSE(reset.has_do_factory_defaults());

    protocol::PbKftpStartGPSMeasurement gps;
    ASSERT_TRUE(gps.ParseFromString(""));
    EXPECT_EQ(gps.minimum_interval(), 1000u);
    EXPECT_EQ(gps.accuracy(), 2u);

    protocol::PbKFtpOperation header;
    header.set_command(protocol::PbKFtpOperation::GET);
    header.set_path("/DEVICE.BPB");
    EXPECT_EQ(hex_of(header.SerializeAsString()), "08 00 12 0B 2F 44 45 56 49 43 45 2E 42 50 42");
    header.clear_command();
    EXPECT_THROW(header.SerializeAsString(), pb::FatalException);
}
