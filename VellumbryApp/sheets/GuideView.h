#pragma once

#include <QString>
#include <QWidget>

#include <functional>

namespace vellumbry::app {

class MarkdownDocument;

// The sheet that shows one of the app's guides, a Markdown file among its resources, with a
// "Done" button. A guide that is missing or not UTF-8 shows an empty page.
class GuideView : public QWidget {
    Q_OBJECT
public:
    // Its size where the screen has room; on a shorter screen the guide scrolls in less height,
    // Done below it still in view.
    static constexpr QSize preferredSize { 680, 620 };

    GuideView(const QString& resource, std::function<void()> dismiss, QWidget* parent = nullptr);

    QSize sizeHint() const override { return preferredSize; }

    // The guide's text: the resource "<name>.md" as UTF-8, or empty.
    static QString guideText(const QString& resource);

    MarkdownDocument* document() const { return document_; }

private:
    MarkdownDocument* document_;
};

} // namespace vellumbry::app
