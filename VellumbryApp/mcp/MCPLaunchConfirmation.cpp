/*
 * Builds the sheet that asks before a program is run, and passes the answer to the model. The
 * constructor turns the pending launch into text once, and the widgets are filled from that text
 * alone, so the sheet keeps no reference to the launch. Folder and environment appear only when
 * there is something to show. Both buttons tell the model first and then call dismiss_.
 */
#include "mcp/MCPLaunchConfirmation.h"

#include "AppModel.h"
#include "widgets/PlainText.h"
#include "widgets/SectionTitle.h"
#include "widgets/ThemeColor.h"
#include "widgets/ThemeTint.h"

#include <QDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace vellumbry::app {

namespace {

// Lets the text be selected with mouse or keyboard, so that a command or path can be copied for
// checking.
QLabel* selectableLabel(const QString& text, QWidget* parent)
{
    QLabel* label = plainLabel(text, parent);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

// A scale of 1 leaves the system's font size untouched.
QFont monospaced(double scale = 1.0)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (scale != 1.0)
        font.setPointSizeF(font.pointSizeF() * scale);
    return font;
}

// Gives none when the launch has no workspace, when the model no longer has that workspace, or
// when the request is gone from its collection. The name is returned as a copy, so it doesn't
// depend on the request staying in place.
std::optional<std::string> requestName(AppModel& model, const PendingLaunch& launch)
{
    if (!launch.workspace || !model.workspace(launch.workspace->id()))
        return std::nullopt;
    const APIRequest* request = launch.workspace->collection().request(launch.requestID);
    if (!request)
        return std::nullopt;
    return request->name;
}

} // namespace

MCPLaunchConfirmation::MCPLaunchConfirmation(
    AppModel& model, const PendingLaunch& launch, std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , text_(MCPLaunchText::make(launch, requestName(model, launch)))
    , dismiss_(std::move(dismiss))
{
    setObjectName(QStringLiteral("launchConfirmation"));
    setFixedWidth(560);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    auto* symbol = new QLabel(this);
    setSymbol(symbol, "terminal", 22);
    titleRow->addWidget(symbol);
    QLabel* title = plainLabel(QStringLiteral("Run this program?"), this);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    titleFont.setBold(true);
    title->setFont(titleFont);
    titleRow->addWidget(title, 1);
    column->addLayout(titleRow);

    QLabel* explanation = plainLabel(qString(text_.explanation), this);
    explanation->setWordWrap(true);
    column->addWidget(explanation);

    column->addWidget(new SectionTitle(QStringLiteral("Command"), this));
    QLabel* command = selectableLabel(qString(text_.commandLine), this);
    command->setObjectName(QStringLiteral("command"));
    command->setFont(monospaced());
    command->setContentsMargins(8, 8, 8, 8);
    // The prefix tells a screen reader what the text is, as the visible heading is a separate
    // widget.
    command->setAccessibleName(QStringLiteral("Command: ") + qString(text_.commandLine));
    auto* commandBox = new QScrollArea(this);
    commandBox->setObjectName(QStringLiteral("commandBox"));
    commandBox->setWidget(command);
    commandBox->setWidgetResizable(true);
    // The command isn't wrapped, so a long one is read by scrolling sideways. The bar is always
    // there because the fixed height below includes it; if it came and went, the height would be
    // wrong in one of the cases.
    commandBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    commandBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    commandBox->setFrameShape(QFrame::NoFrame);
    commandBox->setFixedHeight(command->sizeHint().height() + commandBox->horizontalScrollBar()->sizeHint().height());
    followPalette(commandBox, "commandBox", [commandBox](const QPalette& palette) {
        // Taking the text colour at 5 percent opacity gives a faint fill that contrasts with a
        // light as well as a dark background.
        QColor fill = palette.color(QPalette::Text);
        fill.setAlphaF(0.05F);
        // HexArgb keeps the alpha in the colour's name; the default format would drop it and give
        // a solid fill.
        commandBox->setStyleSheet(QStringLiteral("QScrollArea#commandBox { background: %1; border-radius: 6px; }")
                                      .arg(fill.name(QColor::HexArgb)));
        // A scroll area turns on background filling for the widget it is given, which would cover
        // the box's own fill, so it is switched off for the viewport and the label.
        commandBox->viewport()->setAutoFillBackground(false);
        if (commandBox->widget())
            commandBox->widget()->setAutoFillBackground(false);
    });
    column->addWidget(commandBox);

    // Without a folder line no label is made, so the column has no empty gap.
    if (text_.folderLine) {
        QLabel* folder = selectableLabel(qString(*text_.folderLine), this);
        folder->setObjectName(QStringLiteral("folder"));
        folder->setFont(monospaced(0.85));
        tintText(folder, ThemeColor::secondaryText());
        column->addWidget(folder);
    }

    // The heading is made together with its rows, so an empty environment leaves no title standing
    // alone.
    if (!text_.environment.empty()) {
        column->addWidget(new SectionTitle(QStringLiteral("Environment"), this));
        auto* rows = new QWidget(this);
        rows->setObjectName(QStringLiteral("environment"));
        auto* rowsLayout = new QVBoxLayout(rows);
        rowsLayout->setContentsMargins(0, 0, 0, 0);
        rowsLayout->setSpacing(2);
        for (const MCPLaunchText::Variable& variable : text_.environment) {
            QLabel* row = selectableLabel(qString(variable.line()), rows);
            row->setFont(monospaced(0.85));
            rowsLayout->addWidget(row);
        }
        column->addWidget(rows);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // Escape is the sheet's: its dialog closes, which declines the launch like "Cancel".
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    run_ = new QPushButton(QStringLiteral("Run and Connect"), this);
    // Return in the dialog presses this button.
    run_->setDefault(true);
    run_->setAutoDefault(true);
    buttons->addWidget(cancel_);
    buttons->addWidget(run_);
    column->addLayout(buttons);

    connect(cancel_, &QPushButton::clicked, this, [this] {
        // Clearing the pending launch closes the sheet; nothing starts and the session stays.
        model_.cancelPendingLaunch();
        // dismiss_ may be empty, and calling an empty std::function throws.
        if (dismiss_)
            dismiss_();
    });
    connect(run_, &QPushButton::clicked, this, [this] {
        // The model is told before the sheet goes away, because closing the dialog counts as
        // declining the launch. No launch is passed along: the model acts on the one it holds.
        model_.confirmPendingLaunch();
        if (dismiss_)
            dismiss_();
    });
    // Puts the keyboard on the run button at the start, ahead of the selectable labels, which can
    // take focus as well.
    run_->setFocus();
}

} // namespace vellumbry::app
