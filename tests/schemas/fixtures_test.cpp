/*
 * Checks the binary fixtures that protoc builds from .txtpb text files. One test takes each text,
 * finds its message type from a "# message: " header and parses it. It then loads the built binary
 * of the matching name and requires the two messages to be equal and the generated code to
 * reserialize the exact bytes. Another test checks chosen values in three fixtures. The last test
 * has protoc encode inline text and compares the hex output with the stated bytes.
 */
#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/text_format.h>
#include <google/protobuf/util/message_differencer.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "device.pb.h"
#include "protoc_runner.hpp"
#include "schema_files.hpp"
#include "user_database.pb.h"
#include "user_id.pb.h"
#include "wire_vector.hpp"

namespace pb = google::protobuf;

namespace {

// This suffix selects the fixture texts in find, and schema_of maps a text's name to its built
// file.
char const suffix[] = ".txtpb";

// Returns the rest of the first line that holds "# key: ", or empty text if there is none. If no
// newline follows, find gives npos and substr takes the text to its end.
std::string header_value(std::string const& text, std::string const& key)
{
    std::string const marker = "# " + key + ": ";
    auto const at = text.find(marker);
    if (at == std::string::npos)
        return {};
    auto const start = at + marker.size();
    return text.substr(start, text.find('\n', start) - start);
}

std::string fixture_path(std::string const& name) { return schema_files::fixture_build_dir() + "/" + name; }

template <typename Record>
Record parse_fixture(std::string const& name)
{
    Record record;
    std::ifstream in(fixture_path(name), std::ios::binary);
    EXPECT_TRUE(record.ParseFromIstream(&in)) << name;
    return record;
}

}  // namespace

// Every fixture that protoc encoded at build time reads back, through the
// generated classes, as the text it was made from, and writes the same bytes.
TEST(schema_fixtures, every_fixture_reads_as_its_text)
{
    auto const texts = schema_files::find(schema_files::fixture_text_dir(), suffix);
    ASSERT_FALSE(texts.empty());
    for (auto const& path : texts) {
        SCOPED_TRACE(path);
        std::string const text = schema_files::read(schema_files::fixture_text_dir() + "/" + path);
        // A missing header gives an empty name, which finds no type and stops this case at the
        // next ASSERT.
        auto const* type = schema_files::generated_pool().FindMessageTypeByName(header_value(text, "message"));
        ASSERT_NE(type, nullptr);
        // Two fresh instances of the generated class are made, one filled from the text and one
        // from the built bytes.
        auto const* prototype = pb::MessageFactory::generated_factory()->GetPrototype(type);
        std::unique_ptr<pb::Message> from_text(prototype->New());
        std::unique_ptr<pb::Message> from_file(prototype->New());

        ASSERT_TRUE(pb::TextFormat::ParseFromString(text, from_text.get()));
        std::string const name = schema_files::schema_of(path, suffix);
        ASSERT_TRUE(std::filesystem::exists(fixture_path(name))) << "not built: " << name;
        std::string const bytes = schema_files::read(fixture_path(name));
        std::istringstream in(bytes);
        ASSERT_TRUE(from_file->ParseFromIstream(&in));
        EXPECT_TRUE(pb::util::MessageDifferencer::Equals(*from_text, *from_file))
            << from_text->ShortDebugString() << "\n" << from_file->ShortDebugString();
        // Field values are compared by Equals; this line also requires the generated code to write
        // protoc's exact bytes.
        EXPECT_EQ(hex_of(from_file->SerializeAsString()), hex_of(bytes));
    }
}

TEST(schema_fixtures, device_records)
{
    auto const device = parse_fixture<data::PbDeviceInfo>("DEVICE.BPB");
    EXPECT_EQ(device.deviceid(), "0012ABCD");
    EXPECT_EQ(device.model_name(), "Kelvo Trail");
    EXPECT_EQ(device.device_version().patch(), 7u);
    EXPECT_EQ(device.device_version().specifier(), "beta");
    // has_specifier tests presence, so an absent specifier is told apart from an empty one.
    EXPECT_FALSE(device.bootloader_version().has_specifier());
    EXPECT_EQ(device.git_hash().size(), 20u);
    ASSERT_EQ(device.sub_component_info_size(), 2);
    EXPECT_FALSE(device.sub_component_info(1).has_version());
    EXPECT_TRUE(device.sub_component_info(1).has_obsolete_required_version());
    EXPECT_EQ(device.display_shape(), data::PbDeviceInfo::FULLY_ROUND);

    EXPECT_EQ(parse_fixture<data::PbUserDb>("UDB.BPB").current_user_index(), 0u);
    // The field must be present even though its value is the default, 0.
    EXPECT_TRUE(parse_fixture<data::PbUserDb>("UDB.BPB").has_current_user_index());

    auto const user = parse_fixture<data::PbUserIdentifier>("USERID.BPB");
    EXPECT_EQ(user.master_identifier(), 12345678901u);
    EXPECT_EQ(user.password_token().token().size(), 16u);
    EXPECT_TRUE(user.password_token().encrypted());
    EXPECT_EQ(user.user_id_last_modified().time().millis(), 250u);
}

// protoc, not our code, writes the exact bytes that the records' description
// gives.
TEST(schema_fixtures, protoc_encodes_the_stated_bytes)
{
    struct stated {
        char const* schema;
        char const* message;
        char const* text;
        char const* bytes;
    };
    for (auto const& s : std::vector<stated>{
             {"structures.proto", "PbVersion", "major: 1 minor: 2 patch: 3", "08 01 10 02 18 03"},
             {"structures.proto", "PbVersion", "major: 1 minor: 2 patch: 3 specifier: \"beta\"",
              "08 01 10 02 18 03 22 04 62 65 74 61"},
             {"structures.proto", "PbBleMac", "mac: \"\\001\\002\\003\\004\\005\\006\" type: MAC_TYPE_STATIC",
              "0A 06 01 02 03 04 05 06 10 01"},
             {"structures.proto", "PbSpeedZone", "lower_limit: 1.5 higher_limit: 2.5", "0D 00 00 C0 3F 15 00 00 20 40"},
             {"broadcast.proto", "pBBroadcastMessage", "PbNeshtoAdditionalInfo: \"\\001\\002\\003\"",
              "82 01 03 01 02 03"},
             {"types.proto", "PbLocalDateTime",
              "date { year: 2024 month: 5 day: 31 } time { hour: 12 minute: 30 seconds: 0 } "
              "OBSOLETE_trusted: true time_zone_offset: -60",
              "0A 07 08 E8 0F 10 05 18 1F 12 06 08 0C 10 1E 18 00 18 01 20 C4 FF FF FF FF FF FF FF FF 01"},
         }) {
        SCOPED_TRACE(s.text);
        // protoc is asked to encode s.text as s.message from s.schema; the result carries the exit
        // code, the output bytes and the error text.
        auto const encoded = protoc_runner::run({std::string("--encode=") + s.message, s.schema}, s.text);
        EXPECT_EQ(encoded.exit_code, 0) << encoded.err;
        // The hex text must equal the stated string exactly, so hex_of's spacing and letter case
        // are part of the check.
        EXPECT_EQ(hex_of(encoded.out), s.bytes);
    }
}
