#include <gtest/gtest.h>

#include "PageNames.h"

TEST(page_names_test, device_ids_are_one_to_sixteen_hex_digits)
{
    const struct {
        const char* id;
        bool valid;
    } cases[] = {
        {"0", true},           {"0012abcd", true},    {"FFFFFFFFFFFFFFFF", true},
        {"", false},           {"12345678901234567", false}, {"0x12", false},
        {"-1", false},         {" 12", false},        {"12\n", false},
        {"../x", false},       {"12g4", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PageNames::isDeviceId(QString::fromUtf8(c.id)), c.valid) << c.id;
}

TEST(page_names_test, plain_names_hold_no_path)
{
    const struct {
        QString name;
        bool plain;
    } cases[] = {
        {"fw.zip", true},      {"..fw", true},        {"map 1.bin", true},
        {"", false},           {".", false},          {"..", false},
        {"../x", false},       {"a/b", false},        {"/etc", false},
        {"a\\b", false},       {QString("a") + QChar(0) + "b", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PageNames::isPlainName(c.name), c.plain) << c.name.toStdString();
}
