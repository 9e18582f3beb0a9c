/*
 * Opens and closes a popup of reference text from a button drawn as a link. A click runs toggle,
 * which closes a popup on screen or has open build a fresh one. The popup deletes itself once
 * closed and popup_ is a guarded pointer, so nothing is reused from one opening to the next.
 * changeEvent calls showLinkColour again when the palette or the enabled state changes.
 */
#include "widgets/ScriptAPIButton.h"

#include "widgets/CodeTheme.h"
#include "widgets/EditorParts.h"
#include "widgets/ScriptAPIReference.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vellumbry::app {

ScriptAPIButton::ScriptAPIButton(QWidget* parent)
    : QPushButton(QStringLiteral("Script API"), parent)
{
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("What scripts and tests can use"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    showLinkColour();
    connect(this, &QPushButton::clicked, this, &ScriptAPIButton::toggle);
}

ScriptAPIButton::~ScriptAPIButton()
{
    delete popup_;
}

void ScriptAPIButton::toggle()
{
    // A closed popup is hidden at once but deleted later, so isShowing looks at visibility as well
    // as the pointer.
    if (isShowing()) {
        popup_->close();
        return;
    }
    open();
}

void ScriptAPIButton::open()
{
    auto* popup = new QFrame(this, Qt::Popup);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    // The click that closes the popup by landing on this button must not open it again.
    popup->setAttribute(Qt::WA_NoMouseReplay);
    popup->setFrameShape(QFrame::StyledPanel);
    popup->setObjectName(QStringLiteral("scriptAPIReference"));

    auto* text = new QLabel(popup);
    text->setTextFormat(Qt::PlainText);
    text->setText(scriptAPIReference());
    QFont font = codeFont();
    font.setPointSizeF(calloutFont().pointSizeF());
    text->setFont(font);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setContentsMargins(14, 14, 14, 14);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text->setAccessibleName(QStringLiteral("Script API"));

    auto* scroll = new QScrollArea(popup);
    scroll->setWidget(text);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* layout = new QVBoxLayout(popup);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    popup->resize(popupSize);

    // Below the button, kept on its screen.
    QPoint at = mapToGlobal(QPoint(0, height() + 2));
    if (const QScreen* shown = screen()) {
        const QRect room = shown->availableGeometry();
        // On an area from 0 to 1919 the 460 wide popup may start at 0 to 1459, so a button at 1700
        // gets it at 1459. The inner max keeps the upper bound from falling below the lower one on
        // a narrow screen, which std::clamp does not allow.
        at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - popupSize.width())));
        // Without room below, the popup goes above the button with the same gap of 2, but no
        // higher than the top of the area.
        if (at.y() + popupSize.height() > room.bottom())
            at.setY(std::max(room.top(), mapToGlobal(QPoint(0, 0)).y() - popupSize.height() - 2));
    }
    popup->move(at);
    popup_ = popup;
    popup->show();
    text->setFocus();
}

void ScriptAPIButton::changeEvent(QEvent* event)
{
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange)
        showLinkColour();
}

void ScriptAPIButton::showLinkColour()
{
    // A link: the accent colour on no bezel, dimmed with the rest of a locked tab.
    QPalette palette = this->palette();
    const QColor link = palette.color(QPalette::Active, QPalette::Link);
    // setPalette raises a PaletteChange, which comes back here through changeEvent; this return
    // ends that loop.
    if (palette.color(QPalette::Active, QPalette::ButtonText) == link)
        return;
    // The disabled group is left as it is, which is what dims the link.
    palette.setColor(QPalette::Active, QPalette::ButtonText, link);
    palette.setColor(QPalette::Inactive, QPalette::ButtonText, link);
    setPalette(palette);
}

} // namespace vellumbry::app
