/*
 * Builds one canonical text form of a schema, so a compiled descriptor and a hand-written manifest
 * can be compared as strings. render walks a FileDescriptor and writes package, import, enum,
 * message and extend lines, with field rows and options. canonical takes a manifest's logical
 * lines instead. Both end in canonical_lines, which tidies each line and puts package and import
 * lines first. It also sorts the option words of field rows and orders blocks by scope and kind,
 * keeping declaration order within each group.
 */
#include "manifest.hpp"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/stubs/strutil.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <vector>

#include "table_text.hpp"

namespace pb = google::protobuf;

namespace manifest {
namespace {

bool is_header(std::string const& word) { return word == "package" || word == "import"; }
// A line starting with one of these words opens a block; later lines that are not headers become
// its rows.
bool is_block(std::string const& word) { return word == "message" || word == "enum" || word == "extend"; }

// One line without its comment, with single spaces and no spaces around "="
// (both outside quoted text).
std::string tidy(std::string const& line)
{
    std::string out;
    table_text::quote_tracker quotes;
    // For example, "1  optional int32 x  default = 5 # c" becomes "1 optional int32 x default=5".
    // The space before "=" is popped, the one after it is skipped, and all text from "#" on is
    // dropped. Characters the tracker counts as quoted are copied as they are.
    for (char c : line) {
        if (quotes.inside(c)) {
            out += c;
            continue;
        }
        if (c == '#')
            break;
        bool const space = c == ' ' || c == '\t' || c == '\r';
        bool const after_space = !out.empty() && out.back() == ' ';
        bool const after_equals = !out.empty() && out.back() == '=';
        if (space) {
            if (!out.empty() && !after_space && !after_equals)
                out += ' ';
            continue;
        }
        if (c == '=' && after_space)
            out.pop_back();
        out += c;
    }
    // A space left before a comment or at the end of the line is trimmed here.
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

std::vector<std::string> words(std::string const& line)
{
    std::vector<std::string> parts;
    std::istringstream stream(line);
    std::string word;
    while (stream >> word)
        parts.push_back(word);
    return parts;
}

// A field row keeps number, label, type and name in place; its options may
// come in any order.
std::string row_in_order(std::string const& row)
{
    auto parts = words(row);
    // Lines that do not start with a digit, such as enum values and option rows, are returned
    // untouched, and so are field rows with no option words.
    if (parts.empty() || !std::isdigit(static_cast<unsigned char>(parts[0][0])) || parts.size() <= 4)
        return row;
    // For example, "2 optional string s oneof=k default=5" becomes "2 optional string s default=5
    // oneof=k". This way the order render uses and any order written in a manifest agree.
    std::sort(parts.begin() + 4, parts.end());
    std::string joined;
    for (auto const& part : parts)
        joined += (joined.empty() ? "" : " ") + part;
    return joined;
}

// A block is a title line such as "message a.B", with the tidied rows that follow it.
struct block {
    std::string title;
    std::vector<std::string> rows;
};

// Messages, enums and extensions are grouped by their enclosing scope and
// kind; inside a group they keep their order.
std::string group_of(std::string const& title)
{
    // "message a.b.C" gives "a.b message", "extend x.Y within a.B" gives "a.B extend", and a
    // top-level "enum E" gives " enum". A leading space sorts before letters, so top-level groups
    // come first.
    auto const parts = words(title);
    std::string const& kind = parts[0];
    std::string scope;
    if (kind == "extend") {
        auto const within = title.find(" within ");
        // 8 is the length of " within ".
        scope = within == std::string::npos ? "" : title.substr(within + 8);
    } else if (parts.size() > 1) {
        auto const dot = parts[1].rfind('.');
        scope = dot == std::string::npos ? "" : parts[1].substr(0, dot);
    }
    return scope + " " + kind;
}

std::string canonical_lines(std::vector<std::string> const& lines)
{
    std::vector<std::string> header;
    std::vector<block> blocks;
    for (auto const& raw : lines) {
        std::string const line = tidy(raw);
        if (line.empty())
            continue;
        // tidy left this line non-empty, so it has at least one word.
        std::string const first = words(line)[0];
        // Rows that come before any block stay in the header with a marker, so they still show in
        // a comparison.
        if (is_header(first))
            header.push_back(line);
        else if (is_block(first))
            blocks.push_back({line, {}});
        else if (blocks.empty())
            header.push_back("(row outside any block) " + line);
        else
            blocks.back().rows.push_back(row_in_order(line));
    }

    // The map holds pointers into blocks, so blocks must not change from here on.
    std::map<std::string, std::vector<block const*>> groups;
    for (auto const& b : blocks)
        groups[group_of(b.title)].push_back(&b);

    // The output is the header lines in input order, then each block after a blank line, with its
    // rows indented by two spaces.
    std::string text;
    for (auto const& line : header)
        text += line + "\n";
    for (auto const& [group, members] : groups)
        for (auto const* b : members) {
            text += "\n" + b->title + "\n";
            for (auto const& row : b->rows)
                text += "  " + row + "\n";
        }
    return text;
}

// ---- rendering from the pool ----

std::string value_text(pb::Message const& options, pb::FieldDescriptor const* field, int index)
{
    // Formats one option value, the element at index for a repeated field. Integers are written in
    // decimal, bools as true or false, enums by value name, and strings C-escaped inside double
    // quotes.
    auto const* r = options.GetReflection();
    bool const repeated = field->is_repeated();
    switch (field->cpp_type()) {
    case pb::FieldDescriptor::CPPTYPE_INT32:
        return std::to_string(repeated ? r->GetRepeatedInt32(options, field, index) : r->GetInt32(options, field));
    case pb::FieldDescriptor::CPPTYPE_INT64:
        return std::to_string(repeated ? r->GetRepeatedInt64(options, field, index) : r->GetInt64(options, field));
    case pb::FieldDescriptor::CPPTYPE_UINT32:
        return std::to_string(repeated ? r->GetRepeatedUInt32(options, field, index) : r->GetUInt32(options, field));
    case pb::FieldDescriptor::CPPTYPE_UINT64:
        return std::to_string(repeated ? r->GetRepeatedUInt64(options, field, index) : r->GetUInt64(options, field));
    case pb::FieldDescriptor::CPPTYPE_DOUBLE:
        return pb::SimpleDtoa(repeated ? r->GetRepeatedDouble(options, field, index) : r->GetDouble(options, field));
    case pb::FieldDescriptor::CPPTYPE_FLOAT:
        return pb::SimpleFtoa(repeated ? r->GetRepeatedFloat(options, field, index) : r->GetFloat(options, field));
    case pb::FieldDescriptor::CPPTYPE_BOOL:
        return (repeated ? r->GetRepeatedBool(options, field, index) : r->GetBool(options, field)) ? "true" : "false";
    case pb::FieldDescriptor::CPPTYPE_ENUM:
        return (repeated ? r->GetRepeatedEnum(options, field, index) : r->GetEnum(options, field))->name();
    case pb::FieldDescriptor::CPPTYPE_STRING:
        return "\"" + pb::CEscape(repeated ? r->GetRepeatedString(options, field, index) : r->GetString(options, field)) +
               "\"";
    case pb::FieldDescriptor::CPPTYPE_MESSAGE:
        // option_words recurses into a singular message, so only a repeated message option reaches
        // here and shows as "?".
        break;
    }
    return "?";
}

// Every option set in an options message, as key=value words; an extension
// is written in parentheses, a sub-message's fields after a full stop.
void option_words(pb::Message const& options, std::string const& prefix, std::vector<std::string>& out)
{
    auto const* r = options.GetReflection();
    std::vector<pb::FieldDescriptor const*> fields;
    r->ListFields(options, &fields);
    for (auto const* field : fields) {
        std::string const key = prefix + (field->is_extension() ? "(" + field->full_name() + ")" : field->name());
        if (field->cpp_type() == pb::FieldDescriptor::CPPTYPE_MESSAGE && !field->is_repeated()) {
            option_words(r->GetMessage(options, field), key + ".", out);
            continue;
        }
        std::string value;
        // A repeated option becomes one word with its values joined by commas, such as "k=1,2,3".
        int const count = field->is_repeated() ? r->FieldSize(options, field) : 1;
        for (int i = 0; i < count; ++i)
            value += (i ? "," : "") + value_text(options, field, i);
        out.push_back(key + "=" + value);
    }
    // Unknown fields have no name, so they appear as "?" plus their number after the prefix.
    auto const& unknown = r->GetUnknownFields(options);
    for (int i = 0; i < unknown.field_count(); ++i)
        out.push_back(prefix + "?" + std::to_string(unknown.field(i).number()));
}

std::string type_of(pb::FieldDescriptor const& field)
{
    // Message and enum types are written by full name, so a manifest must spell them fully
    // qualified; scalars use their type name, such as "int32".
    if (field.message_type())
        return field.message_type()->full_name();
    if (field.enum_type())
        return field.enum_type()->full_name();
    return field.type_name();
}

char const* label_of(pb::FieldDescriptor const& field)
{
    switch (field.label()) {
    case pb::FieldDescriptor::LABEL_REQUIRED: return "required";
    case pb::FieldDescriptor::LABEL_REPEATED: return "repeated";
    default: return "optional";
    }
}

std::string field_row(pb::FieldDescriptor const& field)
{
    // The first four words are fixed. Default, oneof and option words follow, and canonical_lines
    // later sorts those words.
    std::string row =
        std::to_string(field.number()) + " " + label_of(field) + " " + type_of(field) + " " + field.name();
    std::vector<std::string> extra;
    if (field.has_default_value()) {
        // The default value is read from the field's proto form, and a string default gets quotes
        // added.
        pb::FieldDescriptorProto proto;
        field.CopyTo(&proto);
        bool const textual = field.cpp_type() == pb::FieldDescriptor::CPPTYPE_STRING;
        extra.push_back("default=" + (textual ? "\"" + proto.default_value() + "\"" : proto.default_value()));
    }
    // real_containing_oneof skips the synthetic oneof of a proto3 optional field, so such a field
    // gets no oneof word.
    if (field.real_containing_oneof())
        extra.push_back("oneof=" + field.real_containing_oneof()->name());
    option_words(field.options(), "", extra);
    for (auto const& word : extra)
        row += " " + word;
    return row;
}

// Each option of a message or enum becomes its own "  option key=value" row. These rows start with
// "option", so row_in_order leaves them as they are.
void option_rows(pb::Message const& options, std::vector<std::string>& lines)
{
    std::vector<std::string> set;
    option_words(options, "", set);
    for (auto const& word : set)
        lines.push_back("  option " + word);
}

void render_enum(pb::EnumDescriptor const& e, std::vector<std::string>& lines)
{
    lines.push_back("enum " + e.full_name());
    option_rows(e.options(), lines);
    for (int i = 0; i < e.value_count(); ++i) {
        auto const& value = *e.value(i);
        std::vector<std::string> extra;
        option_words(value.options(), "", extra);
        // tidy later turns "NAME = n" into "NAME=n".
        std::string row = "  " + value.name() + " = " + std::to_string(value.number());
        for (auto const& word : extra)
            row += " " + word;
        lines.push_back(row);
    }
}

template <typename Owner>
void render_extensions(Owner const& owner, std::string const& within, std::vector<std::string>& lines)
{
    // A new extend title is written whenever the extendee changes between consecutive extensions,
    // so extensions of one type declared apart form separate blocks.
    pb::Descriptor const* extendee = nullptr;
    for (int i = 0; i < owner.extension_count(); ++i) {
        auto const& field = *owner.extension(i);
        if (field.containing_type() != extendee) {
            extendee = field.containing_type();
            lines.push_back("extend " + extendee->full_name() + within);
        }
        lines.push_back("  " + field_row(field));
    }
}

void render_message(pb::Descriptor const& m, std::vector<std::string>& lines)
{
    lines.push_back("message " + m.full_name());
    option_rows(m.options(), lines);
    for (int i = 0; i < m.field_count(); ++i)
        lines.push_back("  " + field_row(*m.field(i)));
    for (int i = 0; i < m.enum_type_count(); ++i)
        render_enum(*m.enum_type(i), lines);
    // Nested enums and messages follow as their own blocks, whose full names place them under this
    // message's scope in group_of.
    for (int i = 0; i < m.nested_type_count(); ++i)
        render_message(*m.nested_type(i), lines);
    render_extensions(m, " within " + m.full_name(), lines);
}

}  // namespace

std::string render(pb::FileDescriptor const& file)
{
    std::vector<std::string> lines;
    if (!file.package().empty())
        lines.push_back("package " + file.package());
    for (int i = 0; i < file.dependency_count(); ++i) {
        bool is_public = false;
        // An import is marked public when its descriptor pointer is among the public dependencies.
        for (int j = 0; j < file.public_dependency_count(); ++j)
            is_public = is_public || file.public_dependency(j) == file.dependency(i);
        lines.push_back(std::string(is_public ? "import public " : "import ") + file.dependency(i)->name());
    }
    for (int i = 0; i < file.enum_type_count(); ++i)
        render_enum(*file.enum_type(i), lines);
    for (int i = 0; i < file.message_type_count(); ++i)
        render_message(*file.message_type(i), lines);
    render_extensions(file, "", lines);
    return canonical_lines(lines);
}

std::string canonical(std::string const& text)
{
    std::vector<std::string> lines;
    // Only the text of each logical line is kept; the value paired with it is dropped.
    for (auto const& numbered : table_text::logical_lines(text))
        lines.push_back(numbered.second);
    return canonical_lines(lines);
}

}  // namespace manifest
