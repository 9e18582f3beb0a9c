// The entry of the windows' benchmark program: one QApplication for the whole run, then the
// benchmarks. Run it on a display (scripts/with-xvfb.sh; `make bench` does). With the floor flag
// it is the floor window the shell's start-up is measured against instead.
#include "ui/shell/ShellFloor.h"
#include "widgets/Icons.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <string_view>

int main(int argc, char** argv)
{
    if (argc > 1 && std::string_view(argv[1]) == bench::floorWindowFlag)
        return bench::runFloorWindow(argc, argv);
    QApplication application(argc, argv);
    vellumbry::app::chooseFallbackIconTheme();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
