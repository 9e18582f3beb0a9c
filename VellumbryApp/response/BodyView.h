#pragma once

#include "response/BodyPresentation.h"

#include <QToolButton>
#include <QWidget>

#include <cstdint>
#include <memory>

class QButtonGroup;
class QLabel;
class QScrollArea;
class QStackedWidget;

namespace vellumbry {
struct HTTPResponse;
}

namespace vellumbry::app {

class AppModel;
class FindBar;
class BodyTextPage;
class BodyTextView;
class EmptyStatePanel;

// The Body tab: an image, a note on an empty or binary body, or the body's text, pretty-printed
// and coloured for JSON unless the user picks Raw. The rendering is made on a worker; until it
// arrives the previous one stays on screen, and a rendering made for an earlier response or an
// earlier choice is dropped when it comes back.
class BodyView : public QWidget {
    Q_OBJECT
public:
    explicit BodyView(AppModel& model, QWidget* parent = nullptr);

    // Renders this response. The response itself is what is rendered: another response object
    // renders anew, however alike the two look.
    void setResponse(std::shared_ptr<const HTTPResponse> response);

    bool raw() const { return raw_; }
    // The Pretty/Raw choice; each change renders anew.
    void setRaw(bool raw);

    // What is on screen; none until the first rendering has come back.
    std::optional<BodyShape> shownShape() const { return shownShape_; }
    bool isRendering() const { return rendering_; }
    BodyTextView* textView() const { return text_; }
    FindBar* findBar() const { return findBar_; }
    QWidget* viewChoice() const { return choice_; }
    QAbstractButton* prettyButton() const;
    QAbstractButton* rawButton() const;
    QLabel* imageLabel() const { return image_; }
    EmptyStatePanel* notePanel() const { return note_; }

signals:
    // A rendering came back and is on screen.
    void rendered();

private:
    void render();
    void showRendering(std::uint64_t generation, BodyRendering rendering);

    AppModel& model_;
    std::shared_ptr<const HTTPResponse> response_;
    bool raw_ = false;
    // Counts renderings asked for; only the latest one's result is shown.
    std::uint64_t generation_ = 0;
    bool rendering_ = false;
    std::optional<BodyShape> shownShape_;

    QWidget* choice_;
    QButtonGroup* choices_;
    QStackedWidget* pages_;
    BodyTextPage* textPage_;
    BodyTextView* text_;
    FindBar* findBar_;
    QScrollArea* imageArea_;
    QLabel* image_;
    EmptyStatePanel* note_ = nullptr;
};

// The body actions menu of the tab row: Copy Body and Save Body….
class BodyActions : public QToolButton {
    Q_OBJECT
public:
    BodyActions(AppModel& model, QWidget* parent = nullptr);

    void setResponse(std::shared_ptr<const HTTPResponse> response) { response_ = std::move(response); }
    // The body's whole text, as received: not pretty-printed, not cut.
    void copyBody();
    // A save panel offering "response." and the type's extension; the bytes as received.
    void saveBody();

private:
    AppModel& model_;
    std::shared_ptr<const HTTPResponse> response_;
};

} // namespace vellumbry::app
