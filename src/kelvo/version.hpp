#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// glibc's <sys/sysmacros.h> defines major() and minor() as macros, which would
// rewrite the accessors below.
#ifdef major
#undef major
#endif
#ifdef minor
#undef minor
#endif

namespace kelvo {

// A version: major, minor and patch numbers, each of which may be undefined
// (undefined()), and a free specifier text.
class version {
public:
    // Decided by which numbers are defined; the specifier takes no part.
    enum type_t : std::uint32_t {
        empty = 0,            // no number defined
        full = 1,             // major, minor and patch defined
        branch = 2,           // major and minor defined, patch undefined
        latest = 0x7FFFFFFF,  // major 0, minor and patch undefined
        obscure = 0x80000000  // every other combination
    };

    version();
    explicit version(std::size_t major);
    version(std::size_t major, std::size_t minor);
    version(std::size_t major, std::size_t minor, std::size_t patch);
    version(std::size_t major, std::size_t minor, std::size_t patch, std::string specifier);
    // Parses "major[.minor[.patch]][-suffix]"; a text that does not match
    // leaves every number undefined. The specifier stays empty: a suffix never
    // becomes the specifier. Parse failures are traced, never thrown.
    version(char const* text);
    version(std::string const& text);

    static std::size_t undefined();
    static version const& uninitialized();

    std::size_t major() const { return major_; }
    std::size_t minor() const { return minor_; }
    std::size_t patch() const { return patch_; }
    std::string const& specifier() const { return specifier_; }
    void major(std::size_t value) { major_ = value; }
    void minor(std::size_t value) { minor_ = value; }
    void patch(std::size_t value) { patch_ = value; }
    void specifier(std::string const& text) { specifier_ = text; }

    bool is_empty() const;
    bool is_uninitialized() const;
    bool is_stable() const;
    bool is_branch() const;
    bool is_latest() const;
    bool is_obscure() const;
    bool is_rational() const;
    type_t type() const;
    // Numbers and specifier all equal (operator== ignores the specifier).
    bool match(version const& other) const;

    // "major[.minor[.patch]][-specifier]"; empty when major is undefined, and
    // the patch is shown only together with the minor number.
    std::string string() const;
    operator std::string() const { return string(); }

    // Numbers only; an undefined number compares as the largest.
    bool operator==(version const& other) const;
    bool operator!=(version const& other) const;
    bool operator<(version const& other) const;
    bool operator>(version const& other) const;
    bool operator<=(version const& other) const;
    bool operator>=(version const& other) const;

private:
    std::size_t major_;
    std::size_t minor_;
    std::size_t patch_;
    std::string specifier_;
};

}  // namespace kelvo
