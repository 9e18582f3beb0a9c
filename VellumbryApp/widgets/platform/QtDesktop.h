#pragma once

#include "Platform.h"

#include <QUrl>

#include <memory>
#include <optional>

namespace vellumbry::app {

class Announcer;

// The clipboard, the file manager and the browser of the desktop session. Main thread only;
// nothing here waits for another program.
class QtDesktop final : public Desktop {
public:
    QtDesktop();
    ~QtDesktop() override;

    void copyText(const std::string& text) override;
    // Asks the session's file manager over D-Bus (org.freedesktop.FileManager1.ShowItems) to
    // show the item selected; without one that answers, opens the item's folder instead.
    void reveal(const std::filesystem::path& item) override;
    bool openURL(const std::string& url) override;
    // Qt 6.4 has no way to speak a text alone for screen readers: the Announcer tells it as a
    // notification, once the focus has settled. Made at the first sentence.
    void announce(const std::string& text) override;

    // The web address to hand to the browser: an absolute http or https URL with a host; none
    // for anything else (other schemes open programs, not pages).
    static std::optional<QUrl> webURL(const std::string& text);

private:
    std::unique_ptr<Announcer> announcer_;
};

} // namespace vellumbry::app
