#pragma once

#include "bundle/MCPBManifest.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace vellumbry::app {

// The Settings tab: one card per user setting (key, type, flags, title, description, default,
// bounds) and the buttons that pass a setting to the server. It edits the window's manifest in
// place; `edited` runs after every edit, and the tab rebuilds itself after edits that change
// which controls a card shows, the focus staying on the control pressed (or going to the key of
// a setting just added).
class MCPBSettingsForm : public QWidget {
    Q_OBJECT
public:
    MCPBSettingsForm(MCPBManifest& manifest, std::function<void()> edited, QWidget* parent = nullptr);

    void refresh();
    void addSetting();

private:
    void build();
    QWidget* card(const MCPBSetting& setting, QWidget* parent);
    MCPBSetting* find(const UUID& id);
    void changed(bool rebuild);
    MCPBManifest& manifest_;
    std::function<void()> edited_;
    QWidget* content_ = nullptr;
    // The setting just added, whose key takes the focus once its card is built.
    std::optional<UUID> focusedSetting_;
};

}  // namespace vellumbry::app
