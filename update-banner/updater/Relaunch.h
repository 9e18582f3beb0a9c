#pragma once

#include <string>
#include <vector>

namespace vellumbry::app {

// Starts the program again once this process has ended: a small child waits for the end of
// this process (a pipe whose other end only this process holds closes with it), then becomes
// the program with the arguments given. Starting only then lets the new process be the app's one
// instance rather than hand its arguments to this one. The child has its own session, so a
// signal meant for this process's group doesn't reach it. Never through a shell. False, with
// the reason, when the child couldn't be made; the caller then doesn't quit.
bool relaunchAfterExit(const std::string& program, const std::vector<std::string>& arguments, std::string& error);

} // namespace vellumbry::app
