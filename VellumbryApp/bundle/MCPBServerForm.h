#pragma once

#include "bundle/MCPBManifest.h"

#include <QWidget>

#include <filesystem>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QVBoxLayout;

namespace vellumbry::app {

class Dialogs;

// The Server tab: how the bundled server starts (kind, entry point, command, arguments), its
// environment, and the platforms and runtime it needs. It edits the window's manifest in place.
// `edited` runs after every edit; the form rebuilds itself after edits that add or remove rows.
class MCPBServerForm : public QWidget {
    Q_OBJECT
public:
    MCPBServerForm(MCPBManifest& manifest, std::filesystem::path folder, Dialogs& dialogs,
        std::function<void()> edited, QWidget* parent = nullptr);

    void refresh();
    void chooseEntryPoint();
    void addVariable();
    void setPlatform(std::string_view identifier, bool on);

private:
    void build();
    QWidget* envRow(const MCPBEnvVar& variable, QWidget* parent);
    void changed(bool rebuild);
    MCPBManifest& manifest_;
    std::filesystem::path folder_;
    Dialogs& dialogs_;
    std::function<void()> edited_;
    QWidget* content_ = nullptr;
    // The variable just added, whose name takes the keys once the form is rebuilt.
    std::optional<UUID> focusedVariable_;
};

}  // namespace vellumbry::app
