/*
 * Runs the application with the default connection provider factory and returns its exit code.
 */
#include "ConnectionProviderFactory.h"
#include "Startup.h"

int main(int argc, char** argv)
{
    return runCorvane(argc, argv, defaultConnectionProviderFactory());
}
