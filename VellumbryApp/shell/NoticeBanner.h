#pragma once

#include "widgets/Accessibility.h"

#include <QMargins>
#include <QWidget>

class QLabel;
class QGraphicsOpacityEffect;
class QPropertyAnimation;

namespace vellumbry::app {

class AppModel;

// The short notice laid over the bottom edge of the main window, centred, while the model holds
// one. It fades in and out; a click clears the notice at once. Its place is kept by its parent's
// size, which it follows. For screen readers it is a status bar named by its notice; they are
// told each notice as it comes by the model's announcement, which waits for the focus to settle.
class NoticeBanner : public QWidget, public DescribesItself {
    Q_OBJECT
public:
    NoticeBanner(AppModel& model, QWidget* parent);

    QString text() const;
    // The capsule as drawn, in the parent's coordinates; the widget is a little larger for the
    // capsule's shadow.
    QRect capsule() const;

    static constexpr int bottomDistance = 18;
    // Room around the capsule for its shadow, which falls 2 pixels down with a 4-pixel blur.
    static constexpr QMargins shadowRoom { 4, 4, 4, 6 };

    QAccessibleInterface* makeAccessibleInterface() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();
    void place();

    AppModel& model_;
    QLabel* label_;
    QGraphicsOpacityEffect* opacity_;
    QPropertyAnimation* fade_;
    QPropertyAnimation* slide_;
};

} // namespace vellumbry::app
