#pragma once
#include <gtest/gtest.h>

// The private home and the secret check that every Qt test run gets.
// install() (from a static initialiser, before main()) points the home,
// settings and runtime folders at a TestHome and remembers the built-in
// service key; at the end of the run the environment remembers the logins
// the program is configured with (application key, web service password,
// each also as its Basic header), drops the log and searches the log files
// and the settings store for every remembered secret (see SecretScan):
// none may be there.
class SecretFreeFiles : public testing::Environment {
public:
    static bool install();
    void TearDown() override;
};
