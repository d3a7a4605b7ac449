#pragma once
#include <string>

#include "kelvo/basic_entry.hpp"

namespace kelvo {

// A path text in a tree whose components are divided by Separator. The text
// is kept as given: nothing here normalises it, and joins append as they are
// told without tidying up the result.
template <typename Char, Char Separator>
class basic_path {
public:
    using string_type = std::basic_string<Char>;
    using entry_type = basic_entry<Char, Separator>;
    static constexpr Char separator = Separator;

    basic_path() = default;
    basic_path(Char const* text) : text_(text) {}
    basic_path(string_type text) : text_(std::move(text)) {}
    basic_path(basic_path const&) = default;
    basic_path& operator=(basic_path const&) = default;
    virtual ~basic_path() = default;

    string_type const& string() const { return text_; }
    // By value, so that a reference never outlives a temporary path.
    operator string_type() const { return text_; }
    bool empty() const { return text_.empty(); }

    // The text before the last separator: empty when there is none, the
    // separator alone when the only one leads the text.
    basic_path parent() const
    {
        auto const last = text_.rfind(Separator);
        if (last == string_type::npos)
            return basic_path();
        return basic_path(text_.substr(0, last == 0 ? 1 : last));
    }

    // The text after the last separator; empty when the text ends in one.
    entry_type basename() const { return entry_type(text_); }

    basic_path& operator/=(entry_type const& entry)
    {
        if (entry.name().empty())
            return *this;
        append_separator_if_missing();
        text_ += entry.name();
        return *this;
    }

    // A text that begins with the separator is appended as it is, so a path
    // ending in the separator gets a doubled one.
    basic_path& operator/=(string_type const& text)
    {
        if (text.empty())
            return *this;
        if (text.front() != Separator)
            append_separator_if_missing();
        text_ += text;
        return *this;
    }

    basic_path& operator/=(Char const* text) { return *this /= string_type(text); }
    basic_path& operator/=(basic_path const& other) { return *this /= other.text_; }

private:
    void append_separator_if_missing()
    {
        if (!text_.empty() && text_.back() != Separator)
            text_ += Separator;
    }

    string_type text_;
};

}  // namespace kelvo
