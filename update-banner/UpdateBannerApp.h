#pragma once

#include "updater/UpdateSettings.h"

#include <QStringList>

#include <memory>

namespace vellumbry::app {

// What the update banner takes from the app it is part of. The app's composition root fills it
// in and hands it to UpdateServices; the banner reaches nothing else of the app.
struct UpdateBannerApp {
    // Where the updater keeps what it remembers between runs (the app's settings).
    std::shared_ptr<UpdateSettings> settings;
    // The languages the app's texts are written in: the bar speaks the one of them the user
    // prefers, as the app's menus do (UpdateBannerTexts::languageFor). Empty for an app that
    // declares none: then the user's languages decide.
    QStringList languages;
};

} // namespace vellumbry::app
