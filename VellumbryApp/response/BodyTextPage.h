#pragma once

#include <QWidget>

class QLabel;

#include <functional>
#include <string>

namespace vellumbry::app {

class AppModel;
class BodyFindTarget;
class BodyTextView;
class FindBar;

// A text of any size as the Body tab shows it: the body text view under its find bar, which
// Ctrl+F opens. Main thread only.
class BodyTextPage : public QWidget {
    Q_OBJECT
public:
    explicit BodyTextPage(QWidget* parent = nullptr);

    // A page that shows the plain text `text` gives, made on one of the model's workers (a text
    // of megabytes is split into lines there); empty until it comes.
    static BodyTextPage* showing(AppModel& model, std::function<std::string()> text, QWidget* parent);

    BodyTextView* textView() const { return text_; }
    FindBar* findBar() const { return findBar_; }
    // The text is only the first part of a longer one: a note says so above it, and the find bar
    // says it searches that part only.
    void setCut(bool cut);
    QLabel* cutNoteLabel() const { return cutNote_; }

signals:
    // The text `showing` was given is on the page.
    void shown();

private:
    BodyTextView* text_;
    BodyFindTarget* findTarget_; // owned by the find bar
    FindBar* findBar_;
    QLabel* cutNote_;
};

} // namespace vellumbry::app
