/*
 * Runs every row of the wire-vector tables through the generated message classes, and again
 * through protoc's decoder. every_table pairs each table with the schema named by its path.
 * check_row builds the row's message type, but only when that type belongs to the same schema,
 * then branches on the expected outcome: a full parse with a round trip, a partial parse that
 * reports missing fields, or a rejected parse. The protoc pass decodes the rows that give content
 * on up to three threads, with one process per row. A last test pins the table syntax and the byte
 * helpers.
 */
#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/stubs/logging.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <sstream>
#include <thread>

#include "support/protoc_runner.hpp"
#include "schema_files.hpp"
#include "wire_vector.hpp"

namespace pb = google::protobuf;

namespace {

// The suffix both selects the table files and is stripped by schema_of to name each table's
// schema.
char const suffix[] = ".vectors";

// The runtime's log lines while it is alive (the runtime writes them to
// standard error otherwise).
class runtime_log {
public:
    // Saves the previous handler so the destructor can restore it. The kept lines are one static
    // vector shared by every instance, and it is cleared when any instance ends.
    runtime_log() { previous_ = pb::SetLogHandler(&runtime_log::keep); }
    ~runtime_log()
    {
        pb::SetLogHandler(previous_);
        lines().clear();
    }
    static std::vector<std::string>& lines()
    {
        // A function-local static, because keep is a plain function with no object through which
        // to reach the lines.
        static std::vector<std::string> kept;
        return kept;
    }

private:
    static void keep(pb::LogLevel, char const*, int, std::string const& message) { lines().push_back(message); }
    pb::LogHandler* previous_;
};

struct table {
    std::string schema;
    std::vector<wire_vector> rows;
};

std::vector<table> every_table()
{
    std::vector<table> tables;
    for (auto const& path : schema_files::find(schema_files::vectors_dir(), suffix))
        tables.push_back({schema_files::schema_of(path, suffix),
                          wire_vector::read(schema_files::vectors_dir() + "/" + path, path)});
    return tables;
}

std::unique_ptr<pb::Message> new_message(wire_vector const& row, std::string const& schema)
{
    auto const* type = schema_files::generated_pool().FindMessageTypeByName(row.message);
    // Returns null when the name is unknown or the type belongs to another schema file, so a row
    // cannot test a type from a different table; check_row reports this case.
    if (!type || type->file()->name() != schema)
        return nullptr;
    // New on the generated prototype gives an empty message of the concrete class, owned by the
    // caller.
    return std::unique_ptr<pb::Message>(pb::MessageFactory::generated_factory()->GetPrototype(type)->New());
}

void check_complete(wire_vector const& row, pb::Message& message)
{
    std::istringstream in(row.input);
    // On failure, InitializationErrorString lists any missing required fields, which helps show
    // whether the bytes or the required fields are at fault.
    EXPECT_TRUE(message.ParseFromIstream(&in)) << message.InitializationErrorString();
    std::string out;
    EXPECT_TRUE(message.SerializeToString(&out));
    // Bytes are compared as hex so that a mismatch prints readable pairs.
    EXPECT_EQ(hex_of(out), hex_of(*row.output));
}

// A message without all its required fields: the full parse fails and says
// which fields are missing; the partial calls read and write it; the full
// serialisation refuses it.
void check_incomplete(wire_vector const& row, pb::Message& message)
{
    runtime_log log;
    ASSERT_TRUE(message.ParsePartialFromString(row.input)) << "the bytes are malformed";
    EXPECT_EQ(message.InitializationErrorString(), row.missing);
    std::string out;
    EXPECT_TRUE(message.SerializePartialToString(&out));
    EXPECT_EQ(hex_of(out), hex_of(*row.output));
    // The full serialisation of the incomplete message is expected to throw pb::FatalException.
    EXPECT_THROW(message.SerializeToString(&out), pb::FatalException);

    // Drops any lines logged so far, for example by the refused serialisation, so that only the
    // fresh parse's lines are counted.
    log.lines().clear();
    // A fresh message is used because the first one already holds the partially parsed fields.
    std::unique_ptr<pb::Message> fresh(message.New());
    EXPECT_FALSE(fresh->ParseFromString(row.input));
    ASSERT_EQ(log.lines().size(), 1u);
    // The single logged line must contain the row's list, for example "missing required fields:
    // day".
    EXPECT_NE(log.lines()[0].find("missing required fields: " + row.missing), std::string::npos)
        << log.lines()[0];
}

void check_row(wire_vector const& row, std::string const& schema)
{
    SCOPED_TRACE(row.where);
    auto message = new_message(row, schema);
    ASSERT_NE(message, nullptr) << row.message << " is not a message of " << schema;
    switch (row.result) {
    case wire_vector::outcome::ok:
        check_complete(row, *message);
        break;
    case wire_vector::outcome::missing:
        check_incomplete(row, *message);
        break;
    case wire_vector::outcome::malformed:
        EXPECT_FALSE(message->ParsePartialFromString(row.input));
        // A malformed row has no output and no content, so the return skips the content check.
        return;
    }
    if (row.content) {
        // The message rendered by text_of must equal the table's one-line content.
        EXPECT_EQ(protoc_runner::text_of(*message), *row.content);
    }
}

struct decoded_row {
    // These point into the tables passed to decode_rows_with_content, so they stay valid only
    // while those tables live.
    std::string const* schema;
    wire_vector const* row;
    protoc_runner::result decoded;
};

void decode(decoded_row& work)
{
    try {
        // An exception is kept as err, so a single failing row neither ends its worker nor escapes
        // the thread.
        work.decoded = protoc_runner::decode(*work.schema, work.row->message, work.row->input);
    } catch (std::exception const& e) {
        work.decoded.err = e.what();
    }
}

// protoc --decode of every row that gives its content, one protoc process
// per row, a few side by side: enough to use an idle machine, few enough
// not to swamp a busy one (the other tests run beside this one).
constexpr unsigned kProtocsAtOnce = 3;
std::vector<decoded_row> decode_rows_with_content(std::vector<table> const& tables)
{
    std::vector<decoded_row> work;
    for (auto const& t : tables)
        for (auto const& row : t.rows)
            if (row.content)
                work.push_back({&t.schema, &row, {}});
    // Workers claim indexes with an atomic increment, so each row is decoded exactly once. Each
    // worker writes only its own element, so no lock is needed.
    std::atomic<std::size_t> next{0};
    auto decode_next = [&] {
        for (std::size_t i = next++; i < work.size(); i = next++)
            decode(work[i]);
    };
    // Uses no more threads than rows; when there are no rows, no worker is started.
    std::vector<std::thread> workers(std::min(kProtocsAtOnce, unsigned(work.size())));
    for (auto& worker : workers)
        worker = std::thread(decode_next);
    for (auto& worker : workers)
        worker.join();
    return work;
}

}  // namespace

TEST(schema_vectors, generated_classes_read_and_write_every_row)
{
    auto const tables = every_table();
    // Requires at least one table, so the test cannot pass with nothing to check.
    ASSERT_FALSE(tables.empty());
    for (auto const& t : tables)
        for (auto const& row : t.rows)
            check_row(row, t.schema);
}

// protoc's own parser, not ours, judges the bytes of every row that gives the
// content it expects.
TEST(schema_vectors, protoc_reads_every_row_with_content_alike)
{
    auto const tables = every_table();
    for (auto const& [schema, row, decoded] : decode_rows_with_content(tables)) {
        SCOPED_TRACE(row->where);
        // err explains a non-zero exit.
        EXPECT_EQ(decoded.exit_code, 0) << decoded.err;
        EXPECT_EQ(decoded.out, *row->content);
    }
}

TEST(schema_vectors, table_format)
{
    // Quoted text keeps "|" as data, hex digits may be of either case, and the pieces are
    // concatenated in order.
    EXPECT_EQ(bytes_from("08 01 12 03 \"a|b\" 0a0B"), std::string("\x08\x01\x12\x03" "a|b\x0a\x0b"));
    EXPECT_EQ(bytes_from("\"say \\\"hi\\\"\""), "say \"hi\"");
    EXPECT_EQ(bytes_from("-"), "");
    EXPECT_EQ(hex_of("\x08\xff"), "08 FF");
    // A lone digit is an odd count of digits, and G is not a hex digit; both throw.
    EXPECT_THROW(bytes_from("0"), std::runtime_error);
    EXPECT_THROW(bytes_from("0G"), std::runtime_error);

    // The comment-only header yields no row. The first row continues over a backslash and keeps
    // number 2; "same" copies its input and the trailing comment is dropped. The blank line is
    // skipped, and "-" gives empty output and empty content.
    auto const rows = wire_vector::parse(
        "# message | input | result | output | content\n"
        "PbDate | 08 01 \\\n   10 02 | missing day | same | year: 1 month: 2  # continued\n"
        "\n"
        "PbDate | 08 | malformed\n"
        "PbDuration | - | ok | - | -\n",
        "t");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].where, "t:2");
    EXPECT_EQ(rows[0].input, "\x08\x01\x10\x02");
    EXPECT_EQ(rows[0].missing, "day");
    EXPECT_EQ(rows[0].output, rows[0].input);
    EXPECT_EQ(rows[0].content, "year: 1 month: 2");
    EXPECT_EQ(rows[1].result, wire_vector::outcome::malformed);
    EXPECT_EQ(rows[2].output, "");
    EXPECT_EQ(rows[2].content, "");

    // These throw, in order, for an ok row without its output, a malformed row that has an output,
    // and an unknown result word.
    EXPECT_THROW(wire_vector::parse("PbDate | 08 | ok\n", "t"), std::runtime_error);
    EXPECT_THROW(wire_vector::parse("PbDate | 08 | malformed | 08\n", "t"), std::runtime_error);
    EXPECT_THROW(wire_vector::parse("PbDate | 08 | fine | same\n", "t"), std::runtime_error);
}
