#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;

namespace vellumbry::app {

class BodyTextView;

// The find bar of the body view, as the code view's: it searches as the user types, ignoring
// case and wrapping around the end; Return finds the next match, Shift+Return the one before,
// Escape closes the bar and gives the focus back to the text. Hidden until opened.
class BodyFindBar : public QWidget {
    Q_OBJECT
public:
    BodyFindBar(BodyTextView& target, QWidget* parent = nullptr);

    void open();
    void close();

    QLineEdit* field() const { return field_; }
    // "No matches" while the search finds nothing, else empty.
    QString status() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // From the start of the selection (as the search grows, the match stays where it is), or on
    // from its end, or back from its start.
    enum class From { selectionStart, next, previous };
    void find(From from);

    BodyTextView& target_;
    QLineEdit* field_;
    QLabel* status_;
};

} // namespace vellumbry::app
