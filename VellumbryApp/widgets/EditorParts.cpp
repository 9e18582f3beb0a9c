/*
 * Builds the labels, dividers and flat buttons of the editor tabs, and restyles or locks widgets
 * that already exist. The builders hand back a new widget owned by the parent passed in.
 * setProminent keeps its state in a ProminentFill child of the button, so whether the button is
 * filled can be told from that child alone. lockForReading walks a finished widget tree, so it
 * belongs after the tree is built.
 */
#include "widgets/EditorParts.h"

#include "widgets/CodeEditor.h"
#include "widgets/Colors.h"
#include "widgets/Icons.h"
#include "widgets/ThemeTint.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace vellumbry::app {

namespace {

// Keeps a prominent button's fill in step with the palette (light and dark, active and not).
class ProminentFill : public QObject {
public:
    ProminentFill(QPushButton& button, bool destructive)
        : QObject(&button)
        , button_(button)
        , destructive_(destructive)
    {
        // setProminent finds the fill again by this name, so the two strings must stay the same.
        setObjectName(QStringLiteral("prominentFill"));
        button.installEventFilter(this);
        apply();
    }

    void setDestructive(bool destructive)
    {
        destructive_ = destructive;
        apply();
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        // A new parent or a new application palette changes the colours the fill starts from.
        // PaletteChange is left out because apply() sets the button's palette and would call
        // itself through it. Returning false lets the button handle the event too.
        if (event->type() == QEvent::ParentChange || event->type() == QEvent::ApplicationPaletteChange)
            apply();
        return false;
    }

private:
    void apply()
    {
        // Starts from the parent's palette, since the button's own already carries the last fill.
        const QPalette around
            = button_.parentWidget() ? button_.parentWidget()->palette() : QApplication::palette(&button_);
        const QColor fill = destructive_ ? SystemColor::red.resolve(around) : around.color(QPalette::Highlight);
        QPalette palette = around;
        // Without a colour group, setColor writes the active, inactive and disabled groups alike.
        palette.setColor(QPalette::Button, fill);
        palette.setColor(QPalette::ButtonText, QColor(Qt::white));
        button_.setPalette(palette);
    }

    QPushButton& button_;
    bool destructive_;
};

} // namespace

QFont calloutFont()
{
    QFont font = QApplication::font();
    // A font sized in pixels reports a point size of -1, so it is made smaller in pixels: 10 pt
    // gives 9 pt, 13 px gives 12 px.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() - 1);
    else
        font.setPixelSize(font.pixelSize() - 1);
    return font;
}

QLabel* headingLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    QFont font = label->font();
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    label->setAccessibleName(text);
    label->setAccessibleDescription(QStringLiteral("heading"));
    return label;
}

QLabel* secondaryLabel(const QString& text, QWidget* parent, bool callout)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    if (callout)
        label->setFont(calloutFont());
    tintText(label, ThemeColor::secondaryText());
    return label;
}

QWidget* dividerLine(QWidget* parent, bool vertical)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(vertical ? QFrame::VLine : QFrame::HLine);
    // A plain frame is drawn in the foreground colour, which is why the role set next decides the
    // line's colour.
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

QToolButton* borderlessButton(std::string_view symbol, const QString& title, QWidget* parent, const QString& fallback)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    setSymbol(button, symbol, ThemeColor::text());
    // Needs the symbol set first, as the icon is null only when none was found.
    if (title.isEmpty() && button->icon().isNull())
        button->setText(fallback);
    if (!title.isEmpty()) {
        button->setText(title);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
    return button;
}

void setProminent(QPushButton* button, bool prominent, bool destructive)
{
    auto* fill = button->findChild<ProminentFill*>(QStringLiteral("prominentFill"), Qt::FindDirectChildrenOnly);
    if (!prominent) {
        if (fill) {
            delete fill;
            // An empty palette drops the fill's colours, so the button inherits its parent's
            // again.
            button->setPalette(QPalette());
        }
        return;
    }
    if (fill)
        fill->setDestructive(destructive);
    else
        new ProminentFill(*button, destructive);
}

void lockForReading(QWidget* root)
{
    // A code editor locks itself and keeps its find bar working.
    if (auto* editor = qobject_cast<CodeEditor*>(root)) {
        editor->setEditable(false);
        // Returning here keeps the walk out of the editor's children, where the find bar's field
        // and buttons would be locked too.
        return;
    }
    // Text fields become read-only and stay enabled, because a disabled field could not be
    // selected from.
    if (auto* field = qobject_cast<QLineEdit*>(root))
        field->setReadOnly(true);
    else if (auto* text = qobject_cast<QPlainTextEdit*>(root))
        text->setReadOnly(true);
    else if (qobject_cast<QAbstractButton*>(root) || qobject_cast<QComboBox*>(root)
        || qobject_cast<QAbstractSpinBox*>(root))
        root->setEnabled(false);
    for (QWidget* child : root->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        lockForReading(child);
}

} // namespace vellumbry::app
