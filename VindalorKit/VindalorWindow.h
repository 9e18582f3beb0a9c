#pragma once

#include "VindalorList.h"
#include "VindalorListView.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace vellumbry::app {

// The app's own configuration of the list: this app left out, links tagged "vellumbry", sold
// directly, and no network: the window shows the cached feed, else the shipped one.
VindalorConfig vindalorAppConfig();

// The small window of the app list: made on first use, only hidden when closed, so that it
// comes back with the same list in the same place.
class VindalorWindow {
public:
    VindalorWindow(VindalorConfig config, VindalorLoader loader, VindalorListView::OpenURL openURL);
    ~VindalorWindow();
    VindalorWindow(const VindalorWindow&) = delete;
    VindalorWindow& operator=(const VindalorWindow&) = delete;

    // Makes the window the first time, then brings it to the front and activates it.
    void show();
    // The window once made.
    QWidget* window() const { return window_; }

    static constexpr int width = 440;
    static constexpr int height = 400;

private:
    VindalorConfig config_;
    VindalorLoader loader_;
    VindalorListView::OpenURL openURL_;
    std::shared_ptr<VindalorLastLoaded> lastLoaded_ = std::make_shared<VindalorLastLoaded>();
    QPointer<QWidget> window_;
};

} // namespace vellumbry::app
