#pragma once
#include <string>

#include "kelvo/basic_path.hpp"

namespace kelvo {

// A path on a training computer's file system ("/DEVICE.BPB", "/U/0").
//
// Normalisation drops empty and "." pieces but keeps ".." as an ordinary
// piece: it is never resolved against its predecessor, at the root or
// elsewhere, because the device addresses its files that way. A normalised
// path is therefore no guarantee of staying inside a folder: code on the host
// must never use it to confine a host file-system path.
class path : public basic_path<char, '/'> {
public:
    using base = basic_path<char, '/'>;

    path() = default;
    path(char const* text);
    path(std::string text);
    path(base const& other);
    ~path() override;

    path& operator=(base const& other);

    template <typename Joined>
    path& operator/=(Joined const& joined)
    {
        base::operator/=(joined);
        return *this;
    }

    static path& normalize(path& p);
    static std::string& normalize(std::string& text);
    static base normalize(base const& p);
    static std::string normalize(std::string const& text);
};

}  // namespace kelvo
