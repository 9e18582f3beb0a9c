#pragma once

#include <QWidget>

#include <functional>

class QSplitter;

namespace vellumbry::app {

class Preferences;
class SideBySide;

// The request editor and the response side: side by side, or the response below when the user
// chose so ("responseBelow") or when the width is too small for both panes side by side, so
// that neither pane is ever cut off. The side-by-side fraction is the user's, kept in the
// preferences when a drag ends; one above the other remembers nothing.
class RequestSplit : public QWidget {
    Q_OBJECT
public:
    static constexpr int paneMinimumHeight = 200;

    // `remember` stores a fraction the user chose (it reports its own failures).
    RequestSplit(Preferences& prefs, std::function<void(double)> remember, QWidget* editor, QWidget* response,
        QWidget* parent = nullptr);

    bool isSideBySide() const { return sideBySide_; }
    SideBySide* sideBySideLayout() const { return beside_; }
    QSplitter* stackedLayout() const { return stacked_; }
    QWidget* editor() const { return editor_; }
    QWidget* response() const { return response_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange();

    Preferences& prefs_;
    QWidget* editor_;
    QWidget* response_;
    SideBySide* beside_;
    QSplitter* stacked_;
    bool sideBySide_ = false;
    bool arranged_ = false;
};

} // namespace vellumbry::app
