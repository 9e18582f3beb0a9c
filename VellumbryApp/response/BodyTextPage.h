#pragma once

#include <QWidget>

#include <functional>
#include <string>

namespace vellumbry::app {

class AppModel;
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

signals:
    // The text `showing` was given is on the page.
    void shown();

private:
    BodyTextView* text_;
    FindBar* findBar_;
};

} // namespace vellumbry::app
