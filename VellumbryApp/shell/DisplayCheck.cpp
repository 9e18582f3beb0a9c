/*
 * Works out which Qt platforms a start would try, and answers with a message when each of them
 * needs a display variable that is unset or empty. platformNames cuts the chosen list into bare
 * names; missingDisplay walks them and returns nothing at the first one that can run. The
 * environment comes in through a function, so the check itself reads no real variable.
 */
#include "DisplayCheck.h"

#include <algorithm>
#include <sstream>

namespace vellumbry::app {

namespace {

std::vector<std::string> platformNames(const std::string& list)
{
    // "wayland;xcb" tries each in turn; "xcb:option" carries options after a colon.
    std::vector<std::string> names;
    std::istringstream items(list);
    for (std::string item; std::getline(items, item, ';');) {
        if (const auto colon = item.find(':'); colon != std::string::npos)
            item.resize(colon);
        if (!item.empty())
            names.push_back(item);
    }
    return names;
}

} // namespace

std::optional<std::string> missingDisplay(const std::function<std::optional<std::string>(const std::string&)>& variable,
    const std::vector<std::string>& arguments)
{
    std::string platform = variable("QT_QPA_PLATFORM").value_or("");
    // The command line is read after the environment and so wins over it, and a later option beats
    // an earlier one. An option that ends the line has no value and is skipped.
    for (std::size_t index = 0; index + 1 < arguments.size(); ++index) {
        if (arguments[index] == "-platform" || arguments[index] == "--platform")
            platform = arguments[index + 1];
    }
    const auto set = [&](const std::string& name) { return !variable(name).value_or("").empty(); };
    const bool x11 = set("DISPLAY");
    const bool wayland = set("WAYLAND_DISPLAY");
    std::vector<std::string> names = platformNames(platform);
    if (names.empty())
        names = { "xcb", "wayland" };
    std::vector<std::string> unset;
    for (const std::string& name : names) {
        const bool isX11 = name == "xcb";
        const bool isWayland = name.starts_with("wayland");
        // Every other platform (offscreen, vnc, eglfs…) needs no display server.
        if ((isX11 && x11) || (isWayland && wayland) || (!isX11 && !isWayland))
            return std::nullopt;
        const std::string missing = isX11 ? "DISPLAY" : "WAYLAND_DISPLAY";
        if (std::find(unset.begin(), unset.end(), missing) == unset.end())
            unset.push_back(missing);
    }
    // Each name that failed left its variable here, so the list holds one or both. With nothing
    // set, "wayland;wayland-egl" gives one entry.
    const std::string which
        = unset.size() == 1 ? unset.front() + " is not set" : unset.front() + " and " + unset.back() + " are not set";
    return "Vellumbry can\u2019t start: there is no display to show its window on (" + which + ").";
}

} // namespace vellumbry::app
