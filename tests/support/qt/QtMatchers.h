/*
 * gmock matchers that compare a QString with a UTF-8 C string and quote the text in their
 * description.
 */
#pragma once
#include <QString>
#include <gmock/gmock.h>

// gmock's text matchers for QString values.
MATCHER_P(QStartsWith, prefix, std::string("starts with \"") + prefix + "\"")
{
    return arg.startsWith(QString::fromUtf8(prefix));
}

MATCHER_P(QHasSubstr, part, std::string("contains \"") + part + "\"")
{
    return arg.contains(QString::fromUtf8(part));
}
