#pragma once
#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <ostream>
#include <string>

#include "kelvo/exceptions.hpp"
#include "support/fake_connection.hpp"

// The two kinds of device link answer some refusals apart: a USB link
// answers false where the network link throws. Tests that run on both take
// one of these as their parameter.
struct LinkKind {
    const char* name;
    const char* type;
    // The device is asked to list path, which names a file.
    std::function<void(fake_connection&, const std::string& path)> listingOfAFile;
    // The device finds nothing to remove at path.
    std::function<void(fake_connection&, const std::string& path)> nothingToRemove;
};

inline const LinkKind kUsbLink{
    "usb", "HID",
    [](fake_connection& link, const std::string&) { link.answer_false_next(fake_connection::operation::fetch); },
    [](fake_connection& link, const std::string&) { link.answer_false_next(fake_connection::operation::remove); },
};

inline const LinkKind kNetworkLink{
    "network", "TCP",
    [](fake_connection& link, const std::string& path) {
        link.fail_next_at(fake_connection::operation::fetch, path, std::make_exception_ptr(kelvo::file_exists(path)));
    },
    [](fake_connection& link, const std::string& path) {
        link.fail_next_at(fake_connection::operation::remove, path,
                          std::make_exception_ptr(kelvo::no_such_file_or_directory(path)));
    },
};

inline std::ostream& operator<<(std::ostream& out, const LinkKind& kind)
{
    return out << kind.name;
}

inline std::string linkKindName(const testing::TestParamInfo<LinkKind>& info)
{
    return info.param.name;
}

#define ON_BOTH_LINK_KINDS(suite) \
    INSTANTIATE_TEST_SUITE_P(links, suite, testing::Values(kUsbLink, kNetworkLink), linkKindName)
