#pragma once

#include "AppModel.h"

#include <QFrame>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace vellumbry {
struct HistoryEntry;
}

namespace vellumbry::app {

class MenuRow;
class RecentRow;

// The tray panel: the last requests sent, each to send again with one click, a copy of the last
// response's text, and a few commands that reach the app without its window in front. It owns
// no data: the rows are worked out from the model's history every time the panel is shown and
// whenever the history, the open collections or a listed request's run changes.
class MenuBarPanel : public QFrame {
    Q_OBJECT
public:
    static constexpr int panelWidth = 340;
    static constexpr std::size_t rowLimit = 5;
    static constexpr const char* copiedNote = "Copied. History keeps up to 256 KB of each body.";

    // What the panel asks of the app around it.
    struct Actions {
        // Opens the main window and brings the app forward.
        std::function<void()> openMainWindow;
        std::function<void()> showSettings;
        std::function<void()> quit;
    };

    MenuBarPanel(AppModel& model, Actions actions, QWidget* parent = nullptr);

    // Works the rows out again.
    void refresh();

    void sendAgain(const AppModel::RecentSend& send);
    void copyLastResponse();
    void pasteCurl();
    void newRequest();
    void openMainWindow();
    void quit();

    // The second line of "Copy Last Response": “name” · status · size.
    static QString lastResponseSummary(const HistoryEntry& entry);

    const std::optional<QString>& copied() const { return copied_; }
    std::vector<RecentRow*> recentRows() const;
    MenuRow* row(const QString& name) const;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    MenuRow* addRow(const QString& name, const QString& title, std::string_view icon, std::function<void()> action);
    void refreshSoon();
    void updateActionRows();

    AppModel& model_;
    Actions actions_;
    std::optional<QString> copied_;
    QLabel* subtitle_;
    QVBoxLayout* recentList_;
    std::vector<QPointer<RecentRow>> recent_;
    bool refreshQueued_ = false;
};

} // namespace vellumbry::app
