#pragma once

#include "mcp/MCPContent.h"
#include "mcp/MCPResult.h"
#include "mcp/MCPTextBlock.h"

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class QCheckBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace vellumbry::app {

class EmptyStatePanel;
class Mailbox;
class MCPSession;
class Workers;

// One content block of a result: text, an image (decoded on a worker under the limits of
// MCPImageDecoding), an audio clip's size, a link, an embedded resource, or any other block as
// JSON. Every server text is plain text.
class MCPContentView : public QWidget {
    Q_OBJECT
public:
    // Images are decoded in `workers`, which must outlive the view; texts are shown as `texts`
    // makes them.
    MCPContentView(const MCPContent& content, Workers& workers, const MCPTextBlock& texts, QWidget* parent = nullptr);
    ~MCPContentView() override;

    // For an image block: the picture once decoded; none before, and for one that couldn't be.
    QLabel* picture() const { return picture_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showImage(const std::optional<QImage>& image, const std::string& mimeType);
    // The picture at most 320 high and no wider than the view, never enlarged.
    void fitPicture();
    QVBoxLayout* column_;
    QLabel* picture_ = nullptr;
    QImage image_;
    std::shared_ptr<Mailbox> mailbox_;
};

// The Result tab: the last operation's title, "Tool error", the time it took, a "Raw" switch and
// "Copy", and below them the content blocks and structured content, or the raw result. A long text
// goes to the large-text view `largeText` makes (the response body's), which then takes the
// tab's height.
class MCPResultView : public QWidget {
    Q_OBJECT
public:
    explicit MCPResultView(MCPSession& session, QWidget* parent = nullptr, MCPLargeTextMaker largeText = {});
    ~MCPResultView() override;

    void setShowRaw(bool raw);
    // The raw result as JSON on the clipboard, whatever the switch shows.
    void copyRaw() const;

    bool showsEmptyState() const;
    QLabel* title() const { return title_; }
    QLabel* errorBadge() const { return badge_; }
    QLabel* elapsed() const { return elapsed_; }
    QCheckBox* rawSwitch() const { return raw_; }
    QWidget* blocks() const { return blocks_; }

private:
    void refresh();
    void rebuild(const MCPResult& result);
    MCPSession& session_;
    const MCPTextBlock texts_;
    std::unique_ptr<Workers> workers_;
    bool showRaw_ = false;
    // Which of the session's results the blocks show now, and how: they are made again only when
    // either changes.
    std::optional<std::uint64_t> shownResult_;
    bool shownRaw_ = false;
    QStackedWidget* stack_;
    EmptyStatePanel* empty_;
    QLabel* title_;
    QLabel* badge_;
    QLabel* elapsed_;
    QCheckBox* raw_;
    QPushButton* copy_;
    QWidget* blocks_;
    QVBoxLayout* blocksLayout_;
};

} // namespace vellumbry::app
