#pragma once

#include "widgets/FindBarText.h"

#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;

namespace vellumbry::app {

class Announcer;

// Where a search goes on from: the start of the selection (as the search grows, the match stays
// where it is), on from its end, or back from its start.
enum class FindFrom { selectionStart, next, previous };

// The text a find bar searches: whatever view shows it.
class FindTarget {
public:
    virtual ~FindTarget() = default;
    // Selects and shows the first match of the query from the selection, ignoring case and
    // wrapping around the end; false when there is none.
    virtual bool findAndSelect(const QString& query, FindFrom from) = 0;
    // The place of the match selected now among all the query's matches.
    virtual MatchPlace placeOfSelection(const QString& query) const = 0;
    // The row on screen that holds the selection, as shown.
    virtual QString selectedRow() const = 0;
    // The view the focus goes back to when the bar closes.
    virtual QWidget& view() = 0;
    // The view shows only part of a longer text, and only that part is searched.
    virtual bool searchesPartOnly() const { return false; }
};

// The find bar of the code editor, the code view and the response body: it searches as the user
// types; Return finds the next match, Shift+Return the one before, Escape closes the bar and
// gives the focus back to the text. Hidden until opened. Beside the field it shows which match is
// selected ("3 of 12") or "No matches", and tells screen readers as that changes, with the row of
// the match: once for each change as the search is typed, at each press of Return. The field's
// description is the row of the match too, so that what was found can be read from the field.
class FindBar : public QWidget {
    Q_OBJECT
public:
    // Over a plain text edit.
    FindBar(QPlainTextEdit& target, QWidget* parent = nullptr);
    FindBar(std::unique_ptr<FindTarget> target, QWidget* parent = nullptr);
    ~FindBar() override;

    // Fills `host` with the bar above `text`, and opens the bar on the Find key (Ctrl+F) while the
    // focus is anywhere in `host`.
    void placeAbove(QWidget& text, QWidget& host);
    // Shows the bar with the focus in its field, the last search selected.
    void open();
    void close();

    QLineEdit* field() const { return field_; }
    // "3 of 12" while the third of twelve matches is selected, "No matches" while the search finds
    // nothing, empty without a search; over a text shown in part, it says so either way.
    QString status() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void find(FindFrom from);

    std::unique_ptr<FindTarget> target_;
    QLineEdit* field_;
    QLabel* status_;
    Announcer* announcer_;
};

} // namespace vellumbry::app
