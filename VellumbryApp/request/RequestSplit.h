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
    // Read by the window's menus, which meet this area only through the widget tree: whether the
    // response could stand on the right at this width (else it is below whatever the user chose).
    Q_PROPERTY(bool besideFits READ besideFits NOTIFY besideFitsChanged)
public:
    static constexpr int paneMinimumHeight = 200;

    // `remember` stores a fraction the user chose (it reports its own failures).
    RequestSplit(Preferences& prefs, std::function<void(double)> remember, QWidget* editor, QWidget* response,
        QWidget* parent = nullptr);

    bool isSideBySide() const { return sideBySide_; }
    bool besideFits() const { return besideFits_; }
    SideBySide* sideBySideLayout() const { return beside_; }
    QSplitter* stackedLayout() const { return stacked_; }
    QWidget* editor() const { return editor_; }
    QWidget* response() const { return response_; }

signals:
    void besideFitsChanged();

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
    bool besideFits_ = true;
    bool arranged_ = false;
};

} // namespace vellumbry::app
