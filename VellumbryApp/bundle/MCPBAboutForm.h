#pragma once

#include "bundle/MCPBManifest.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QPushButton;

namespace vellumbry::app {

class Dialogs;

// The About tab: what Claude shows about the bundle, its identity, author and links, and the
// icon. It edits the window's manifest and icon bytes in place and keeps nothing of its own.
class MCPBAboutForm : public QWidget {
    Q_OBJECT
public:
    MCPBAboutForm(MCPBManifest& manifest, std::optional<std::string>& iconData, Dialogs& dialogs,
        std::function<void()> edited, QWidget* parent = nullptr);

    // Shows the manifest anew (after the load replaced it).
    void refresh();
    void chooseIcon();
    void removeIcon();
    QPushButton* removeButton() const { return remove_; }

private:
    void build();
    MCPBManifest& manifest_;
    std::optional<std::string>& iconData_;
    Dialogs& dialogs_;
    std::function<void()> edited_;
    QWidget* content_ = nullptr;
    QPushButton* remove_ = nullptr;
};

}  // namespace vellumbry::app
