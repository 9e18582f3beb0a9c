#pragma once

namespace bench {

// The command-line flag that makes the benchmark program the floor window instead.
inline constexpr const char* floorWindowFlag = "--floor-window";

// The least a window like the app's main window costs with the same libraries linked: a main
// window of the same size with a 2,000-row tree. Reports its first frame as the app does when
// asked (VELLUMBRY_REPORT_FIRST_FRAME) and runs until it is ended.
int runFloorWindow(int argc, char** argv);

} // namespace bench
