#include <QCoreApplication>
#include <gmock/gmock.h>

// Qt tests run inside a QCoreApplication so that event loops, timers and
// queued connections work.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
