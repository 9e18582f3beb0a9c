// The windows' benchmark program. Run under Xvfb; with the floor flag it is the floor window the
// shell's start-up is measured against instead.
#include "ShellFloor.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <string_view>

int main(int argc, char** argv)
{
    if (argc > 1 && std::string_view(argv[1]) == bench::floorWindowFlag)
        return bench::runFloorWindow(argc, argv);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
