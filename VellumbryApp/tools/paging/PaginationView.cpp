/*
 * Shows a form for following a request's pages, runs the fetch and offers the result as a JSON or
 * CSV file. The widgets write into form_ as the user edits; start prepares the request, turns
 * form_ into settings and creates a PaginationRun in task_, whose callbacks lead to handle for
 * progress and to finish for the outcome. The show functions derive what is visible from task_,
 * result_, error_ and exported_, so changing one of these needs the matching calls afterwards. A
 * non-null task_ means running: it locks the form and keeps Escape from closing the sheet.
 */
#include "PaginationView.h"

#include "PaginationRun.h"

#include "AppModel.h"
#include "Platform.h"
#include "Workspace.h"

#include "base/AtomicFile.h"
#include "model/FileNames.h"
#include "tools/PaginationExport.h"

#include "widgets/Colors.h"
#include "widgets/PlainText.h"
#include "widgets/RateLimitBadge.h"
#include "widgets/ReadableArea.h"
#include "widgets/ThemeTint.h"

#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vellumbry::app {

namespace {

constexpr int margin = 20;
constexpr const char* label = "Fetch All Pages";

QFont scaledFont(QFont font, double factor, bool bold = false)
{
    // A QFont is sized either in points or in pixels, and the unused one reads -1. A 10 point font
    // times 1.3 becomes 13 points; one of 13 pixels times 0.92 is 11.96, rounded to 12.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * factor);
    else
        font.setPixelSize(static_cast<int>(std::lround(font.pixelSize() * factor)));
    font.setBold(bold);
    return font;
}

QFont calloutFont()
{
    return scaledFont(QApplication::font(), 0.92);
}

QFont monospaced(double factor = 1.0)
{
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The system's fixed font may come in another size than the application's text, so it takes
    // that size before scaling. With an application font sized in pixels it keeps its own.
    if (QApplication::font().pointSizeF() > 0)
        fixed.setPointSizeF(QApplication::font().pointSizeF());
    return scaledFont(fixed, factor);
}

QLabel* textLabel(const QString& text, const QFont& font, QWidget* parent, bool secondary = false)
{
    auto* shown = new QLabel(parent);
    // Set before the text, so that markup in a server's message or a request's name is shown
    // literally and not rendered.
    shown->setTextFormat(Qt::PlainText);
    shown->setText(text);
    // A wrapped label's height depends on its width and text, which is why changes to these texts
    // are followed by fitWindow.
    shown->setWordWrap(true);
    shown->setFont(font);
    if (secondary)
        tintText(shown, ThemeColor::secondaryText());
    return shown;
}

// A line of text after a symbol, both left-aligned at the top.
QWidget* symbolRow(QLabel*& symbol, QLabel* text, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // Handed back through the reference, because the caller sets the picture later, and for the
    // result again at each outcome.
    symbol = new QLabel(row);
    symbol->setAlignment(Qt::AlignTop);
    // The label was made with another parent; moving it into the row makes it hide and go away
    // together with the symbol.
    text->setParent(row);
    layout->addWidget(symbol, 0, Qt::AlignTop);
    layout->addWidget(text, 1);
    return row;
}

// The rounded, faintly filled box the outcome of a run stands in.
// A stop of the Tab chain that reads the result whole, so that it can be read again after it
// was told.
class ResultBox : public ReadableGroup {
public:
    explicit ResultBox(QWidget* parent)
        : ReadableGroup(QStringLiteral("Result"), parent)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The fill is the palette's text colour at 6 percent, so it stays a faint contrast on
        // light and dark backgrounds alike.
        QColor fill = palette().color(QPalette::WindowText);
        fill.setAlphaF(0.06F);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
    }
};

QLineEdit* pathField(const QString& name, std::string_view prompt, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setFont(monospaced());
    field->setPlaceholderText(qString(prompt));
    return field;
}

} // namespace

PaginationView::PaginationView(AppModel& model, Workspace& workspace, std::string requestID,
    std::shared_ptr<Dialogs> dialogs, std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , workspace_(&workspace)
    , requestID_(std::move(requestID))
    , dialogs_(std::move(dialogs))
    , dismiss_(std::move(dismiss))
{
    setObjectName(QStringLiteral("fetchAllPages"));
    // Only the height of the sheet varies. showRequest counts on this width when it shortens the
    // request line.
    setFixedWidth(width);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(14);

    QLabel* title = textLabel(QString::fromUtf8(label), scaledFont(QApplication::font(), 1.3, true), this);
    title->setObjectName(QStringLiteral("title"));
    title->setAccessibleName(title->text());
    layout->addWidget(title);

    // Made without textLabel because this line must not wrap: showRequest shortens it to one line
    // instead.
    header_ = new QLabel(this);
    header_->setObjectName(QStringLiteral("request"));
    header_->setTextFormat(Qt::PlainText);
    header_->setFont(monospaced(0.92));
    layout->addWidget(header_);

    QLabel* noteSymbol = nullptr;
    QLabel* noteText = textLabel(qString(Pagination::note), calloutFont(), this, true);
    noteText->setObjectName(QStringLiteral("note"));
    layout->addWidget(symbolRow(noteSymbol, noteText, this));
    setSymbol(noteSymbol, "doc.on.doc", 14, ThemeColor::secondaryText());

    formBox_ = new QWidget(this);
    formBox_->setObjectName(QStringLiteral("form"));
    auto* grid = new QGridLayout(formBox_);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(10);
    buildForm(grid);
    layout->addWidget(formBox_);

    progressBox_ = new QWidget(this);
    progressBox_->setObjectName(QStringLiteral("progress"));
    auto* progressLayout = new QVBoxLayout(progressBox_);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    progressLayout->setSpacing(6);
    progressLabel_ = textLabel(QString(), QApplication::font(), progressBox_);
    progressLabel_->setObjectName(QStringLiteral("progressLabel"));
    progressLayout->addWidget(progressLabel_);
    progressBar_ = new QProgressBar(progressBox_);
    progressBar_->setTextVisible(false);
    progressLayout->addWidget(progressBar_);
    QLabel* hourglass = nullptr;
    waitingText_ = textLabel(QString(), calloutFont(), progressBox_);
    waitingText_->setObjectName(QStringLiteral("waiting"));
    tintText(waitingText_, warningColor);
    waitingRow_ = symbolRow(hourglass, waitingText_, progressBox_);
    setSymbol(hourglass, "hourglass", 14, warningColor);
    waitingRow_->hide();
    progressLayout->addWidget(waitingRow_);
    progressBox_->hide();
    layout->addWidget(progressBox_);
    waitingTicks_ = new QTimer(this);
    // Fires once per start; showWaiting sets the next time itself, as the interval differs from
    // one tick to the next.
    waitingTicks_->setSingleShot(true);
    connect(waitingTicks_, &QTimer::timeout, this, &PaginationView::showWaiting);

    errorLine_ = textLabel(QString(), calloutFont(), this);
    errorLine_->setObjectName(QStringLiteral("error"));
    errorLine_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    tintText(errorLine_, errorColor);
    errorLine_->hide();
    layout->addWidget(errorLine_);

    resultBox_ = new ResultBox(this);
    resultBox_->setObjectName(QStringLiteral("result"));
    auto* resultLayout = new QVBoxLayout(resultBox_);
    resultLayout->setContentsMargins(12, 12, 12, 12);
    resultLayout->setSpacing(6);
    stopMessage_ = textLabel(QString(), QApplication::font(), resultBox_);
    stopMessage_->setObjectName(QStringLiteral("stop"));
    resultLayout->addWidget(symbolRow(stopSymbol_, stopMessage_, resultBox_));
    summary_ = textLabel(QString(), calloutFont(), resultBox_, true);
    summary_->setObjectName(QStringLiteral("summary"));
    summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    resultLayout->addWidget(summary_);
    resultLayout->addWidget(
        textLabel(QStringLiteral("The exported file holds the response bodies only: no request, headers or secrets."),
            scaledFont(QApplication::font(), 0.85), resultBox_, true));
    resultBox_->hide();
    layout->addWidget(resultBox_);

    exportedLine_ = textLabel(QString(), calloutFont(), this, true);
    exportedLine_->setObjectName(QStringLiteral("exported"));
    exportedLine_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    exportedLine_->hide();
    layout->addWidget(exportedLine_);

    auto* buttons = new QHBoxLayout;
    exportJSON_ = new QPushButton(QStringLiteral("Export JSON\u2026"), this);
    exportJSON_->setObjectName(QStringLiteral("exportJSON"));
    // Inside a dialog an auto-default button would take over Return when focused. It is turned off
    // on the other buttons so that Return stays with Fetch.
    exportJSON_->setAutoDefault(false);
    connect(exportJSON_, &QPushButton::clicked, this, [this] { exportPages(false); });
    buttons->addWidget(exportJSON_);
    exportCSV_ = new QPushButton(QStringLiteral("Export CSV\u2026"), this);
    exportCSV_->setObjectName(QStringLiteral("exportCSV"));
    exportCSV_->setAutoDefault(false);
    connect(exportCSV_, &QPushButton::clicked, this, [this] { exportPages(true); });
    buttons->addWidget(exportCSV_);
    buttons->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setObjectName(QStringLiteral("cancel"));
    cancel_->setAutoDefault(false);
    // A button's shortcut works only while the button is visible, so this one acts only during a
    // run.
    cancel_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Period));
    connect(cancel_, &QPushButton::clicked, this, &PaginationView::cancel);
    buttons->addWidget(cancel_);
    done_ = new QPushButton(QStringLiteral("Done"), this);
    done_->setObjectName(QStringLiteral("done"));
    done_->setAutoDefault(false);
    connect(done_, &QPushButton::clicked, this, [this] { dismiss_(); });
    buttons->addWidget(done_);
    fetch_ = new QPushButton(this);
    fetch_->setObjectName(QStringLiteral("fetch"));
    fetch_->setDefault(true);
    connect(fetch_, &QPushButton::clicked, this, &PaginationView::start);
    buttons->addWidget(fetch_);
    layout->addLayout(buttons);

    // The request may be edited, renamed or removed while the sheet is open. The line at the top
    // and the Fetch button follow, the latter being disabled once the request is gone.
    connect(&workspace, &Workspace::collectionChanged, this, [this] {
        showRequest();
        showButtons();
    });

    // The widgets exist by now, which these calls need: they set the texts and visibility left
    // open above, such as the label of the Fetch button.
    showRequest();
    showForm();
    showButtons();
}

PaginationView::~PaginationView()
{
    // The run ends with the sheet; its last reading still reaches the model's book.
    task_.reset();
}

void PaginationView::buildForm(QGridLayout* grid)
{
    int row = 0;
    // Adds a title and its control as the next grid row and moves the row counter on. A control
    // normally spans columns 1 and 2; without spanning, column 2 stays free for a value beside it.
    const auto addRow = [&](QLabel* title, QWidget* control, bool spans = true) {
        title->setParent(formBox_);
        grid->addWidget(title, row, 0, Qt::AlignLeft | Qt::AlignVCenter);
        grid->addWidget(control, row, 1, 1, spans ? 2 : 1);
        title->setBuddy(control);
        ++row;
    };
    const auto rowLabel = [&](const QString& text) {
        auto* title = new QLabel(text, formBox_);
        title->setTextFormat(Qt::PlainText);
        return title;
    };

    modePicker_ = new QComboBox(formBox_);
    modePicker_->setObjectName(QStringLiteral("mode"));
    modePicker_->setAccessibleName(QStringLiteral("Next page"));
    for (const PageMode mode : allPageModes)
        modePicker_->addItem(qString(title(mode)), static_cast<int>(mode));
    // Uses the enum's value as the index, and the change handler below indexes allPageModes. Both
    // hold only while that list is in the order of the enum's values, starting at 0.
    modePicker_->setCurrentIndex(static_cast<int>(form_.mode));
    addRow(rowLabel(QStringLiteral("Next page")), modePicker_);

    nextPathLabel_ = rowLabel(QString());
    nextPath_ = pathField(QStringLiteral("nextPath"), {}, formBox_);
    nextPath_->setText(qString(form_.nextPath));
    addRow(nextPathLabel_, nextPath_);

    parameterLabel_ = rowLabel(QStringLiteral("Query parameter"));
    parameter_ = pathField(QStringLiteral("parameter"), {}, formBox_);
    parameter_->setText(qString(form_.parameter));
    addRow(parameterLabel_, parameter_);

    firstPageLabel_ = rowLabel(QStringLiteral("First page"));
    firstPage_ = new QSpinBox(formBox_);
    firstPage_->setObjectName(QStringLiteral("firstPage"));
    // The two usual ways to number a first page; other starts can't be chosen.
    firstPage_->setRange(0, 1);
    firstPage_->setValue(static_cast<int>(form_.firstPage));
    addRow(firstPageLabel_, firstPage_);

    pageSizeLabel_ = rowLabel(QStringLiteral("Page size"));
    pageSize_ = new QSpinBox(formBox_);
    pageSize_->setObjectName(QStringLiteral("pageSize"));
    pageSize_->setRange(1, 10000);
    pageSize_->setSingleStep(10);
    pageSize_->setValue(static_cast<int>(form_.pageSize));
    addRow(pageSizeLabel_, pageSize_);

    itemsPath_ = pathField(QStringLiteral("itemsPath"), PaginationFormRows::itemsPrompt, formBox_);
    addRow(rowLabel(QStringLiteral("Items path")), itemsPath_);

    maxPages_ = new QSlider(Qt::Horizontal, formBox_);
    maxPages_->setObjectName(QStringLiteral("maxPages"));
    maxPages_->setRange(static_cast<int>(Pagination::minPages), static_cast<int>(Pagination::maxPages));
    maxPages_->setSingleStep(1);
    maxPages_->setValue(static_cast<int>(form_.maxPages));
    maxPagesValue_ = new QLabel(formBox_);
    maxPagesValue_->setObjectName(QStringLiteral("maxPagesValue"));
    maxPagesValue_->setFixedWidth(44);
    maxPagesValue_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Monospaced digits: the number does not jump about while the slider moves.
    maxPagesValue_->setFont(monospaced());
    addRow(rowLabel(QStringLiteral("Page cap")), maxPages_, false);
    // addRow has already moved on, so the slider's own row is one back.
    grid->addWidget(maxPagesValue_, row - 1, 2);

    timeLimit_ = new QComboBox(formBox_);
    timeLimit_->setObjectName(QStringLiteral("timeLimit"));
    timeLimit_->setAccessibleName(QStringLiteral("Time limit"));
    for (const auto& [text, minutes] : PaginationFormRows::timeLimits) {
        timeLimit_->addItem(qString(text), minutes);
        // Comparing doubles exactly works here because the offered limits and the form's default
        // are whole numbers. The default of 5 selects "5 minutes"; a value not in the list would
        // leave the first entry selected.
        if (minutes == form_.minutes)
            timeLimit_->setCurrentIndex(timeLimit_->count() - 1);
    }
    addRow(rowLabel(QStringLiteral("Time limit")), timeLimit_);
    grid->setColumnStretch(1, 1);

    // Connected only now: the initial values are no change of the user's.
    connect(modePicker_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // The index is -1 when nothing is selected, which would read outside the list of modes.
        if (index < 0)
            return;
        form_.changeMode(allPageModes[static_cast<std::size_t>(index)]);
        // changeMode has replaced the name in form_, and the field must show it. The textChanged
        // handler then writes the same text back into form_.
        parameter_->setText(qString(form_.parameter));
        showForm();
    });
    connect(nextPath_, &QLineEdit::textChanged, this, [this](const QString& text) { form_.nextPath = utf8(text); });
    connect(parameter_, &QLineEdit::textChanged, this, [this](const QString& text) { form_.parameter = utf8(text); });
    connect(firstPage_, &QSpinBox::valueChanged, this, [this](int value) { form_.firstPage = value; });
    connect(pageSize_, &QSpinBox::valueChanged, this, [this](int value) { form_.pageSize = value; });
    connect(itemsPath_, &QLineEdit::textChanged, this, [this](const QString& text) {
        form_.itemsPath = utf8(text);
        // The items path decides whether CSV can be exported, so the button follows each keystroke
        // even after a run has ended.
        showButtons();
    });
    connect(maxPages_, &QSlider::valueChanged, this, [this](int value) {
        form_.maxPages = value;
        // Refreshes the number beside the slider and its accessible description.
        showForm();
    });
    connect(timeLimit_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            form_.minutes = timeLimit_->itemData(index).toDouble();
    });
}

// Brings the form in line with form_ and task_. Rows are hidden and not removed, so text typed in
// a hidden field is still there when its mode is picked again.
void PaginationView::showForm()
{
    const PageMode mode = form_.mode;
    const bool nextPath = PaginationFormRows::showsNextPath(mode);
    nextPathLabel_->setVisible(nextPath);
    nextPath_->setVisible(nextPath);
    nextPathLabel_->setText(qString(PaginationFormRows::nextPathLabel(mode)));
    nextPath_->setPlaceholderText(qString(PaginationFormRows::nextPathPrompt(mode)));
    const bool parameter = PaginationFormRows::showsParameter(mode);
    parameterLabel_->setVisible(parameter);
    parameter_->setVisible(parameter);
    parameter_->setPlaceholderText(qString(PaginationFormRows::parameterPrompt(mode)));
    firstPageLabel_->setVisible(PaginationFormRows::showsFirstPage(mode));
    firstPage_->setVisible(PaginationFormRows::showsFirstPage(mode));
    pageSizeLabel_->setVisible(PaginationFormRows::showsPageSize(mode));
    pageSize_->setVisible(PaginationFormRows::showsPageSize(mode));
    // Cut to a whole number just as settings does, so the number shown is the cap a run gets.
    const auto cap = static_cast<std::int64_t>(form_.maxPages);
    maxPagesValue_->setText(QString::number(cap));
    maxPages_->setAccessibleName(QStringLiteral("Page cap"));
    maxPages_->setAccessibleDescription(QStringLiteral("%1 pages").arg(cap));
    // Locked during a run, so form_ keeps the values the run started with; showProgress reads the
    // cap from it again.
    formBox_->setEnabled(!task_);
    fitWindow();
}

// Looks the request up by id at each call instead of keeping the pointer, since the collection can
// change while the sheet is open. Callers must expect null when the workspace or the request is
// gone.
const APIRequest* PaginationView::request() const
{
    if (!workspace_)
        return nullptr;
    return workspace_->collection().request(requestID_);
}

void PaginationView::showRequest()
{
    const APIRequest* shown = request();
    header_->setVisible(shown != nullptr);
    if (!shown)
        return;
    const QString line = qString(shown->method) + QLatin1Char(' ') + qString(shown->url);
    // The width left inside both margins, so 40 less than the sheet's. The tooltip and the
    // accessible name below keep the full line.
    header_->setText(header_->fontMetrics().elidedText(line, Qt::ElideMiddle, width - 2 * margin));
    header_->setToolTip(line);
    header_->setAccessibleName(line);
}

// Starts in two stages: the request is prepared first, and only the callback creates the run.
// Until then task_ is null and preparing_ alone marks the start as under way.
void PaginationView::start()
{
    // The preparation may run scripts; a second press meanwhile would start a second run.
    if (task_ || preparing_)
        return;
    const APIRequest* found = request();
    if (!found)
        return;
    // A message from an earlier attempt or export would otherwise stand beside the new run.
    error_.reset();
    showError();
    exported_.reset();
    showExported();
    // Set before the call, so that the callback clears it even if it comes before prepareRequest
    // returns.
    preparing_ = true;
    showButtons();
    QPointer<PaginationView> self(this);
    model_.prepareRequest(*found, *workspace_, label, [self](AppModel::PrepareResult prepared) {
        // The sheet may have been closed during preparation; then no run is started.
        if (!self)
            return;
        self->preparing_ = false;
        // The string alternative is the reason preparation failed. An earlier result is still in
        // result_ and remains on show and exportable.
        if (const auto* message = std::get_if<std::string>(&prepared)) {
            self->error_ = qString(*message);
            self->showError();
            self->showButtons();
            return;
        }
        PaginationView& view = *self;
        // Read here and not at the press: the form is still open during preparation, so edits made
        // meanwhile count for this run.
        const PaginationSettings settings = view.form_.settings();
        // Kept apart from form_, whose items path may be edited after the run. canExportCSV needs
        // the path the items were counted with.
        view.runItemsPath_ = settings.itemsPath;
        // The reason of an earlier wait stays; it is shown only with a new wait's end.
        view.progress_ = PaginationProgress { .waitingWhy = view.progress_.waitingWhy };
        // The old pages are given up only now that a new run is certain.
        view.result_.reset();
        view.task_ = std::make_unique<PaginationRun>(
            view.model_, &view, std::move(std::get<PreparedRequest>(prepared)), settings,
            [self](const PaginationEvent& event) { self->handle(event); },
            [self](PaginationResult result) { self->finish(std::move(result)); });
        // These follow the creation of the run because they read task_: the form locks, the
        // progress appears, the old result goes and Cancel replaces Fetch.
        view.showForm();
        view.showProgress();
        view.showResult();
        view.showButtons();
    });
}

void PaginationView::handle(const PaginationEvent& event)
{
    progress_.apply(event);
    // A reading goes to the model as soon as it arrives, not only with the result, so it is known
    // elsewhere while the run still goes on.
    if (const auto* reading = std::get_if<RateLimitReading>(&event.value))
        model_.recordRateLimit(*reading);
    showProgress();
}

// Ends the run on the main thread, whether it completed, stopped early or was cancelled. The
// result is stored first, then task_ is cleared, and only then is the sheet redrawn, since the
// calls below take a null task_ as the end of the run.
void PaginationView::finish(PaginationResult result)
{
    result_ = std::move(result);
    progress_.waitingUntil.reset();
    // Destroying the run also closes its mailbox, so no late event can change the progress. The
    // result handler now executing is not owned by the run and survives this.
    task_.reset();
    // Spoken here because showResult only sets texts, and a screen reader would not otherwise hear
    // that the run ended.
    model_.announce(result_->stop.message() + " " + result_->counts() + ".");
    showForm();
    showProgress();
    showResult();
    showButtons();
}

// Only asks the run to stop. task_ stays set and the sheet still shows a running state until the
// result arrives in finish.
void PaginationView::cancel()
{
    if (task_)
        task_->cancel();
}

void PaginationView::showProgress()
{
    progressBox_->setVisible(task_ != nullptr);
    // Stopping the timer here matters because the wait it counted down has ended with the run.
    if (!task_) {
        waitingTicks_->stop();
        fitWindow();
        return;
    }
    const std::int64_t cap = form_.settings().maxPages;
    progressLabel_->setText(progress_.label(cap));
    progressBar_->setRange(0, static_cast<int>(cap));
    // Keeps the value within the bar's range, since a QProgressBar ignores values outside it.
    progressBar_->setValue(static_cast<int>(std::min(progress_.fetched, cap)));
    progressBar_->setAccessibleName(progressLabel_->text());
    if (progress_.rate) {
        // Made at the first reading, as many servers send no rate limits, and then reused by later
        // runs.
        if (!badge_) {
            badge_ = new RateLimitBadge(*progress_.rate, progressBox_);
            badge_->setObjectName(QStringLiteral("rateLimit"));
            progressBox_->layout()->addWidget(badge_);
        } else {
            badge_->setReading(*progress_.rate);
        }
    }
    // A new run starts with no reading, so the badge left by an earlier run is hidden until one
    // arrives.
    if (badge_)
        badge_->setVisible(progress_.rate.has_value());
    showWaiting();
}

// Shows or hides the countdown and sets the timer for its own next call. It is reached both from
// that timer and after each event, so it works from the present time and doesn't count ticks.
void PaginationView::showWaiting()
{
    const Instant now(std::chrono::system_clock::now());
    const std::optional<QString> line = task_ ? progress_.waitingLine(now) : std::nullopt;
    // Compared before the row changes, so that the window is fitted only when the row appears or
    // goes and not at every second.
    const bool changed = waitingRow_->isVisible() != line.has_value();
    waitingRow_->setVisible(line.has_value());
    // Drops a tick still pending from an earlier call; without a line none is started, which ends
    // the chain.
    waitingTicks_->stop();
    if (line) {
        waitingText_->setText(*line);
        // The next redraw when the countdown's whole second changes, or when the wait ends.
        const double remaining = std::chrono::duration<double>(*progress_.waitingUntil - now).count();
        // The time until the remaining seconds reach the next whole number. With 2.25 seconds
        // left, 2.25 - 3 + 1 gives 0.25; with exactly 30 left it gives a full second.
        const double untilChange = remaining - std::ceil(remaining) + 1;
        // Rounded up plus one millisecond, so 0.25 becomes 251 ms. Waking just before the change
        // would show the old number and need another tick at once.
        waitingTicks_->start(static_cast<int>(std::ceil(std::clamp(untilChange, 0.0, 1.0) * 1000)) + 1);
    }
    if (changed)
        fitWindow();
}

void PaginationView::showResult()
{
    resultBox_->setVisible(result_.has_value());
    if (result_) {
        // Only reaching the last page counts as complete. Other stops, among them the cap, the
        // time limit and cancelling, get the orange symbol, though their pages can be exported as
        // well.
        const bool complete = result_->stop.isLastPage();
        stopMessage_->setText(qString(result_->stop.message()));
        setSymbol(stopSymbol_, complete ? "checkmark.circle" : "exclamationmark.circle", 16,
            complete ? SystemColor::green : SystemColor::orange);
        // The symbol is a picture, so its meaning is given in words for screen readers.
        stopSymbol_->setAccessibleName(complete ? QStringLiteral("Complete") : QStringLiteral("Stopped early"));
        // The stop message stands on its own line above, with its symbol.
        summary_->setText(qString(result_->counts() + "."));
    }
    fitWindow();
}

void PaginationView::showError()
{
    errorLine_->setText(error_.value_or(QString()));
    errorLine_->setVisible(error_.has_value());
    // Announced at each call with an error set, so call this only when the error has just changed.
    if (error_)
        model_.announce(utf8(*error_));
    fitWindow();
}

void PaginationView::showExported()
{
    exportedLine_->setText(exported_ ? QStringLiteral("Exported to \u201C%1\u201D.").arg(*exported_) : QString());
    exportedLine_->setVisible(exported_.has_value());
    if (exported_)
        model_.announce(utf8(exportedLine_->text()));
    fitWindow();
}

void PaginationView::showButtons()
{
    const bool running = task_ != nullptr;
    // A run stopped early still offers its pages; one that fetched none has nothing to write.
    const bool exportable = !running && result_ && !result_->pages.empty();
    exportJSON_->setVisible(exportable);
    exportCSV_->setVisible(exportable);
    // CSV is greyed out with a reason in its tooltip, not hidden, so the user learns that an items
    // path would enable it.
    const bool csv = result_ && form_.canExportCSV(*result_, runItemsPath_);
    exportCSV_->setEnabled(csv);
    exportCSV_->setToolTip(
        csv ? QString() : QStringLiteral("CSV needs the items path: the array in each page to turn into rows."));
    fetch_->setText(result_ ? QStringLiteral("Fetch Again") : QStringLiteral("Fetch Pages"));
    // Pressed again while the request is prepared, Fetch does nothing (see start); it stays
    // enabled meanwhile so that it keeps the focus it was pressed with.
    fetch_->setEnabled(request() != nullptr);
    // The focus goes from the button pressed to the one taking its place (Fetch to Cancel, and
    // back when the run ends) before the first is hidden, so it never falls elsewhere between.
    QPushButton* shown = running ? cancel_ : fetch_;
    QPushButton* hidden = running ? fetch_ : cancel_;
    // Asked before anything is hidden, because a hidden button has already lost the focus.
    const bool handOver = hidden->hasFocus();
    shown->setVisible(true);
    done_->setVisible(!running);
    // Fetch is disabled when the request was removed during the run, and a disabled button can't
    // take the focus.
    if (handOver && shown->isEnabled())
        shown->setFocus(Qt::OtherFocusReason);
    hidden->setVisible(false);
}

// Builds the whole file in memory before asking where to put it, so a failure to convert is told
// without opening the panel.
void PaginationView::exportPages(bool csv)
{
    if (!result_ || task_)
        return;
    std::string data;
    try {
        // Uses the items path as the field holds it now, not the one of the run. A path typed
        // after the run therefore takes effect without fetching again.
        data = csv ? PaginationExport::csv(result_->pages, form_.itemsPath)
                   : PaginationExport::json(result_->pages, form_.itemsPath);
    } catch (const std::exception& failure) {
        error_ = QString::fromUtf8(failure.what());
        showError();
        return;
    }
    // Needed only for a file name. The pages can still be exported after the request was removed,
    // and the name is then "pages.json" or "pages.csv".
    const APIRequest* exported = request();
    const std::string extension = csv ? "csv" : "json";
    SavePanelOptions options;
    options.message = csv ? "Export the pages as CSV" : "Export the pages as JSON";
    options.prompt = "Export";
    options.suggestedName = (exported ? FileNames::safe(exported->name) : std::string("pages")) + "." + extension;
    options.defaultExtension = extension;
    // The panel runs its own event loop, in which the sheet may close.
    QPointer<PaginationView> self(this);
    const auto destination = dialogs_->chooseSaveFile(options);
    // The sheet is checked first, as members may not be touched once it is gone. No destination
    // means the user cancelled, which leaves earlier messages as they were.
    if (!self || !destination)
        return;
    try {
        // Written atomically, so a failed write leaves no half-written file at the destination.
        writeFileAtomically(*destination, data);
    } catch (const std::exception& failure) {
        error_ = QString::fromUtf8(failure.what());
        showError();
        return;
    }
    // The error of an earlier attempt no longer holds after a successful export.
    error_.reset();
    showError();
    exported_ = QString::fromStdString(destination->string());
    showExported();
}

// Asks for one resize of the surrounding window on the next turn of the event loop. One action
// often calls this several times, as finish does, and fitPending_ folds those calls into one.
void PaginationView::fitWindow()
{
    if (fitPending_)
        return;
    fitPending_ = true;
    // Once the texts of this turn are set: the inner layouts first, so that every box reports
    // the height its wrapped lines now need, then the sheet takes the height of its content.
    QTimer::singleShot(0, this, [this] {
        // Cleared first, so that a change made from here on can ask for another fit.
        fitPending_ = false;
        QWidget* sheet = window();
        // Without a window around it, or before that is shown, there is nothing to resize;
        // showEvent asks again later.
        if (sheet == this || !sheet->isVisible())
            return;
        const QList<QWidget*> inner = findChildren<QWidget*>();
        // findChildren lists parents before their children, so going backwards settles the inner
        // layouts before those that contain them.
        for (auto widget = inner.rbegin(); widget != inner.rend(); ++widget) {
            if (QLayout* boxes = (*widget)->layout())
                boxes->activate();
        }
        layout()->activate();
        sheet->adjustSize();
    });
}

void PaginationView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Done at showing because the surrounding window need not exist in the constructor. Installing
    // the same filter again on a later show does not make it run twice.
    if (QWidget* sheet = window(); sheet != this)
        sheet->installEventFilter(this);
    fitWindow();
}

bool PaginationView::eventFilter(QObject* watched, QEvent* event)
{
    // The dialog around the sheet closes on Escape; a running sheet stays until its run ends.
    if (event->type() == QEvent::KeyPress && task_) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Returning true swallows the key before the dialog sees it. Escape with a modifier passes
        // through.
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier)
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void PaginationView::keyPressEvent(QKeyEvent* event)
{
    // Covers Escape pressed inside the sheet: an unaccepted key event moves up to the parent, and
    // accepting it here keeps it from the dialog.
    if (event->key() == Qt::Key_Escape && task_) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace vellumbry::app
