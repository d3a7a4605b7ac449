#pragma once
#include <gtest/gtest.h>

// The private home and the secret check that every Qt test run gets.
// install() (from a static initialiser, before main()) points the home,
// settings and runtime folders at a TestHome and remembers the built-in
// service key; at the end of the run the environment drops the log and
// searches the log files and the settings store for every remembered
// secret: none may be there.
class SecretFreeFiles : public testing::Environment {
public:
    static bool install();
    void TearDown() override;
};
