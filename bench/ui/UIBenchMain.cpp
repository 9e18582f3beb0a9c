// The entry of the windows' benchmark program: one QApplication for the whole run, then the
// benchmarks. Run it on a display (scripts/with-xvfb.sh; `make bench` does).
#include "widgets/Icons.h"

#include <QApplication>

#include <benchmark/benchmark.h>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    vellumbry::app::chooseFallbackIconTheme();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
