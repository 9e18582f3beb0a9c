#pragma once

#include <QFrame>
#include <QPointer>
#include <QPushButton>

namespace vellumbry::app {

// "Script API": a link-styled button that opens a quick reference of the objects scripts and
// tests can use, in a popup below it. The text can be selected and copied; a click outside
// closes the popup. Changes no data.
class ScriptAPIButton : public QPushButton {
    Q_OBJECT
public:
    static constexpr QSize popupSize { 460, 420 };

    explicit ScriptAPIButton(QWidget* parent = nullptr);
    ~ScriptAPIButton() override;

    bool isShowing() const { return popup_ && popup_->isVisible(); }
    // The open popup, if any.
    QFrame* popup() const { return popup_; }

    void toggle();

protected:
    void changeEvent(QEvent* event) override;

private:
    void open();
    void showLinkColour();

    QPointer<QFrame> popup_;
};

} // namespace vellumbry::app
