#pragma once
#include <string>

namespace kelvo {

// One name within a directory of a tree whose paths use Separator. A name
// built from a text is the part after the text's last separator, so it holds
// no separator; a name copied from another entry is taken unchanged.
template <typename Char, Char Separator>
class basic_entry {
public:
    using string_type = std::basic_string<Char>;
    static constexpr Char separator = Separator;

    basic_entry() = default;
    basic_entry(Char const* text) : name_(name_of(string_type(text))) {}
    basic_entry(string_type const& text) : name_(name_of(text)) {}
    basic_entry(basic_entry const&) = default;
    basic_entry& operator=(basic_entry const&) = default;
    virtual ~basic_entry() = default;

    string_type const& name() const { return name_; }

    // The text after the last separator, or the whole text when it has none.
    static string_type name_of(string_type const& text)
    {
        auto const last = text.rfind(Separator);
        return last == string_type::npos ? text : text.substr(last + 1);
    }

    // Entries are ordered by name alone, byte by byte as unsigned values
    // (the standard string comparison), a prefix before its extensions.
    friend bool operator<(basic_entry const& a, basic_entry const& b) { return a.name_ < b.name_; }

    // Joins a folder text and a name with one separator between them.
    friend string_type operator/(string_type const& text, basic_entry const& entry)
    {
        if (entry.name_.empty())
            return text;
        if (text.empty())
            return entry.name_;
        if (text.back() == Separator)
            return text + entry.name_;
        return text + Separator + entry.name_;
    }

protected:
    void set_name(string_type name) { name_ = std::move(name); }

private:
    string_type name_;
};

}  // namespace kelvo
