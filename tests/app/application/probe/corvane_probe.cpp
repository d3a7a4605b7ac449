#include "Startup.h"
#include "support/app/FakeConnectionProvider.h"

// Corvane as main() runs it, with a fake connection provider in place of
// the real one (so no device driver starts): the program that the start-up
// tests start as a first or a second instance. It inherits the test's
// private home, runtime folder and display choice.
int main(int argc, char** argv)
{
    return runCorvane(argc, argv, [](QObject* parent, const QString& offlineRoot) -> QObject* {
        return new FakeConnectionProvider(parent, offlineRoot);
    });
}
