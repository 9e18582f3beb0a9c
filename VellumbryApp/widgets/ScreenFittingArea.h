#pragma once

#include <QScrollArea>

class QScreen;

namespace vellumbry::app {

// The whole content of a window or a sheet, scrolled where the screen is too small for it. The
// area asks for the content's own size (at least its smallest, at most its largest, as tall as
// its width needs) as far as the screen it shows on has room, and scrolls the rest up and down.
// It may be made shorter, down to `shortest`, never narrower. When rows come and go in the content,
// it lays the content out again at its width, and the window grows to show what came (a sheet's
// results) as far as the screen has room. No stop of its own for Tab.
class ScreenFittingArea : public QScrollArea {
    Q_OBJECT
public:
    // What a window keeps clear of the screen's available area for its frame and title.
    static constexpr QSize frameRoom { 16, 48 };
    // How short the window may be made by hand; it scrolls what does not fit.
    static constexpr int shortest = 200;

    explicit ScreenFittingArea(QWidget* content, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The most a window's content may take on the screen: its available area less frameRoom.
    static QSize room(const QScreen* screen);

    // A content that scrolls within itself what does not fit (a list, a card) and keeps its
    // buttons in view below: no area goes around it, which would scroll the buttons away with a
    // second bar. It asks for its own size and is made as tall as the screen has room for.
    static void markScrollsItself(QWidget& content);
    static bool scrollsItself(const QWidget& content);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QSize wanted() const;
    // Makes the window as big as the content now wants, as far as the screen has room; never
    // smaller (what a person made bigger stays so).
    void growWindow();
};

} // namespace vellumbry::app
