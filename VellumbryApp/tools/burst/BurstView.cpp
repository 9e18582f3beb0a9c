/*
 * Runs the load burst sheet, from its sliders to its results. prepare() has the model make the
 * request ready, askToSend() puts the question, and a yes leads to start(), whose burst reports
 * back through showProgress() and ends in finished(). task_, summary_ and error_ hold the state;
 * refresh() turns them into what is visible, so a change to them has to be followed by it.
 * Hand-overs carry a run number, and those of another run are dropped.
 */
#include "tools/burst/BurstView.h"

#include "tools/burst/BurstProgress.h"
#include "tools/burst/BurstResultsPanel.h"
#include "tools/burst/BurstTexts.h"

#include "widgets/Colors.h"
#include "widgets/ElidedLabel.h"
#include "widgets/PlainText.h"
#include "widgets/ThemeTint.h"
#include "widgets/platform/QtDialogs.h"

#include "Mailbox.h"

#include <QEvent>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

namespace vellumbry::app {

namespace {

constexpr const char* label = "Quick Load Burst";
// The grid the request count snaps to. The slider's own step has to match: with a step of 1 an
// arrow key would go from 50 to 51 and be rounded back to 50.
constexpr int countStep = 10;

QLabel* valueLabel(QWidget* parent)
{
    QLabel* value = plainLabel(QString(), parent);
    value->setFixedWidth(40);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return value;
}

QLabel* secondary(const QString& text, double scale, QWidget* parent)
{
    QLabel* note = plainLabel(text, parent);
    note->setWordWrap(true);
    QFont font = note->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    note->setFont(font);
    tintText(note, ThemeColor::secondaryText());
    return note;
}

QPushButton* button(const QString& title, QWidget* parent)
{
    auto* made = new QPushButton(title, parent);
    // Return presses the default button only, wherever the focus is.
    made->setAutoDefault(false);
    return made;
}

} // namespace

BurstView::BurstView(
    AppModel& model, Workspace& workspace, std::string requestID, std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , workspace_(&workspace)
    , requestID_(std::move(requestID))
    , dismiss_(std::move(dismiss))
    , mailbox_(std::make_shared<Mailbox>(this))
{
    setObjectName(QStringLiteral("burstView"));
    // The widgets have to exist before the connection and refresh(), which both touch them.
    build();
    connect(&workspace, &Workspace::collectionChanged, this, &BurstView::refresh);
    refresh();
}

// Hand-overs posted through the mailbox hold a bare `this`, so it is closed before the rest goes.
// The token then tells a running burst to stop.
BurstView::~BurstView()
{
    mailbox_->close();
    if (task_)
        task_->cancel.cancel();
    closeConfirmation();
}

void BurstView::build()
{
    setFixedWidth(560);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);

    QLabel* title = plainLabel(QString::fromUtf8(label), this);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.6);
    titleFont.setBold(true);
    title->setFont(titleFont);
    title->setAccessibleDescription(QStringLiteral("heading"));
    column->addWidget(title);

    requestLine_ = new ElidedLabel(this);
    requestLine_->setObjectName(QStringLiteral("burstRequest"));
    requestLine_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    column->addWidget(requestLine_);

    auto* disclaimer = new QWidget(this);
    auto* disclaimerRow = new QHBoxLayout(disclaimer);
    disclaimerRow->setContentsMargins(0, 0, 0, 0);
    disclaimerRow->setSpacing(8);
    auto* shield = new QLabel(disclaimer);
    setSymbol(shield, "exclamationmark.shield", 16, ThemeColor::secondaryText());
    disclaimerRow->addWidget(shield, 0, Qt::AlignTop);
    disclaimerRow->addWidget(secondary(qString(Burst::disclaimer()), 1.0, disclaimer), 1);
    column->addWidget(disclaimer);

    grid_ = new QWidget(this);
    auto* grid = new QGridLayout(grid_);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(10);
    countSlider_ = new QSlider(Qt::Horizontal, grid_);
    countSlider_->setObjectName(QStringLiteral("burstCount"));
    countSlider_->setRange(Burst::minCount, Burst::maxCount);
    countSlider_->setSingleStep(countStep);
    countSlider_->setPageStep(5 * countStep);
    countSlider_->setValue(Burst::defaultCount);
    countSlider_->setAccessibleName(QStringLiteral("Requests"));
    concurrencySlider_ = new QSlider(Qt::Horizontal, grid_);
    concurrencySlider_->setObjectName(QStringLiteral("burstConcurrency"));
    concurrencySlider_->setRange(Burst::minConcurrency, Burst::maxConcurrency);
    concurrencySlider_->setSingleStep(1);
    concurrencySlider_->setPageStep(5);
    concurrencySlider_->setValue(Burst::defaultConcurrency);
    concurrencySlider_->setAccessibleName(QStringLiteral("At a time"));
    countValue_ = valueLabel(grid_);
    concurrencyValue_ = valueLabel(grid_);
    grid->addWidget(plainLabel(QStringLiteral("Requests"), grid_), 0, 0);
    grid->addWidget(countSlider_, 0, 1);
    grid->addWidget(countValue_, 0, 2);
    grid->addWidget(plainLabel(QStringLiteral("At a time"), grid_), 1, 0);
    grid->addWidget(concurrencySlider_, 1, 1);
    grid->addWidget(concurrencyValue_, 1, 2);
    grid->setColumnStretch(1, 1);
    column->addWidget(grid_);
    // Connected only after the first values are set: refresh() uses the progress bar, the buttons
    // and other widgets that aren't made yet at that point.
    connect(countSlider_, &QSlider::valueChanged, this, &BurstView::snapCount);
    connect(concurrencySlider_, &QSlider::valueChanged, this, &BurstView::refresh);

    column->addWidget(secondary(QStringLiteral("Before-request scripts run once and the same request is sent each "
                                               "time; tests and after-response scripts don\u2019t run, and the "
                                               "sends aren\u2019t added to History."),
        0.85, this));

    // The bar draws its own label: a label beside it would lay the sheet out anew at every step.
    progressBar_ = new QProgressBar(this);
    progressBar_->setObjectName(QStringLiteral("burstProgress"));
    progressBar_->setFormat(QStringLiteral("%v of %m done"));
    progressBar_->setTextVisible(true);
    progressBar_->setAccessibleName(QStringLiteral("Progress"));
    column->addWidget(progressBar_);

    errorLabel_ = plainLabel(QString(), this);
    errorLabel_->setObjectName(QStringLiteral("burstError"));
    errorLabel_->setWordWrap(true);
    tintText(errorLabel_, errorColor);
    column->addWidget(errorLabel_);

    results_ = new BurstResultsPanel(this);
    column->addWidget(results_);

    // Room the sheet keeps while a burst runs goes here, above the buttons.
    column->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    copyButton_ = button(QStringLiteral("Copy Results"), this);
    cancelButton_ = button(QStringLiteral("Cancel Burst"), this);
    // A hidden button's shortcut doesn't fire, so Ctrl+. acts only while a burst runs.
    cancelButton_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Period));
    cancelButton_->setToolTip(QStringLiteral("Cancel Burst (Ctrl+.)"));
    doneButton_ = button(QStringLiteral("Done"), this);
    startButton_ = button(QStringLiteral("Start\u2026"), this);
    startButton_->setDefault(true);
    buttons->addWidget(copyButton_);
    buttons->addStretch(1);
    buttons->addWidget(cancelButton_);
    buttons->addWidget(doneButton_);
    buttons->addWidget(startButton_);
    column->addLayout(buttons);
    connect(copyButton_, &QPushButton::clicked, this, &BurstView::copyResults);
    connect(cancelButton_, &QPushButton::clicked, this, &BurstView::cancel);
    connect(doneButton_, &QPushButton::clicked, this, [this] { dismiss_(); });
    connect(startButton_, &QPushButton::clicked, this, &BurstView::prepare);
}

// Looked up by id at each use and not kept, because the collection that owns the request can
// change in between. Null without a workspace or a matching request, so callers check for it.
const APIRequest* BurstView::request() const
{
    return workspace_ ? workspace_->collection().request(requestID_) : nullptr;
}

// The value labels, the progress bar, the question and start() take their numbers from here, so
// they agree.
Burst::Bounds BurstView::clamped() const
{
    return BurstTexts::clamped(countSlider_->value(), concurrencySlider_->value());
}

// Rounds to the nearest ten with integer division: 47 gives 52 / 10 = 5, so 50, and 44 gives 40.
// The clamp brings a result outside the slider's range back to its nearer end.
void BurstView::snapCount(int value)
{
    // The slider moves in steps of ten, also when dragged.
    const int snapped = std::clamp((value + countStep / 2) / countStep * countStep, Burst::minCount, Burst::maxCount);
    if (snapped != value) {
        // setValue() emits valueChanged, which enters this method again with the snapped value;
        // that call does the refresh.
        countSlider_->setValue(snapped);
        return;
    }
    refresh();
}

void BurstView::refresh()
{
    // Showing a widget lays out every visible ancestor at once: the sheet is laid out once, when
    // everything is in place.
    QLayout* sheetLayout = window() != this ? window()->layout() : nullptr;
    layout()->setEnabled(false);
    if (sheetLayout)
        sheetLayout->setEnabled(false);

    const APIRequest* found = request();
    requestLine_->setVisible(found != nullptr);
    if (found)
        requestLine_->setFullText(qString(found->method + " " + found->url));

    const Burst::Bounds bounds = clamped();
    countValue_->setText(QString::number(bounds.count));
    concurrencyValue_->setText(QString::number(bounds.concurrency));
    // Accessibility reads the effective numbers; telling it costs, so only when they change.
    if (countSlider_->accessibleDescription() != countValue_->text())
        countSlider_->setAccessibleDescription(countValue_->text());
    if (concurrencySlider_->accessibleDescription() != concurrencyValue_->text())
        concurrencySlider_->setAccessibleDescription(concurrencyValue_->text());
    // With the sliders locked during a run, clamped() goes on giving the numbers it was started
    // with.
    grid_->setEnabled(!task_);

    refreshProgress();
    progressBar_->setVisible(task_.has_value());
    errorLabel_->setText(error_ ? qString(*error_) : QString());
    errorLabel_->setVisible(error_.has_value());
    results_->setVisible(summary_.has_value());

    // The two optionals give three states. With neither set there are Done and Start; with task_
    // set only Cancel Burst, since start() cleared summary_; with summary_ set Copy Results, Done
    // and Run Again.
    copyButton_->setVisible(summary_.has_value());
    cancelButton_->setVisible(task_.has_value());
    doneButton_->setVisible(!task_);
    startButton_->setVisible(!task_);
    startButton_->setText(summary_ ? QStringLiteral("Run Again\u2026") : QStringLiteral("Start\u2026"));
    startButton_->setEnabled(found != nullptr);

    // activate() does nothing on a disabled layout, so both are switched on before it is called.
    layout()->setEnabled(true);
    if (sheetLayout)
        sheetLayout->setEnabled(true);
    layout()->activate();
    fitSheet();
}

void BurstView::fitSheet()
{
    // The sheet grows and shrinks with what it shows (progress, an error, the results): a
    // window by itself only keeps to its minimum size, which would squeeze the results' cells.
    // While a burst runs it keeps the room of the results it hid, so that it neither jumps nor
    // is resized twice when they come back.
    QWidget* sheet = window();
    if (sheet == this || !sheet->isVisible())
        return;
    sheet->layout()->activate();
    const int wanted = sheet->hasHeightForWidth() ? sheet->heightForWidth(sheet->width()) : sheet->sizeHint().height();
    // A sheet 600 high that now wants 450 stays at 600 during a run and shrinks only once task_ is
    // cleared; one that wants 650 grows at once.
    if (wanted == sheet->height() || (task_ && wanted < sheet->height()))
        return;
    sheet->adjustSize();
}

void BurstView::refreshProgress()
{
    const int count = clamped().count;
    progressBar_->setRange(0, count);
    // QProgressBar ignores a value above its maximum, so the count is capped.
    progressBar_->setValue(std::min(done_, count));
}

void BurstView::prepare()
{
    const APIRequest* found = request();
    if (!found)
        return;
    error_.reset();
    refresh();
    // The model may answer after the sheet is gone, so the callback checks a guarded pointer
    // instead of relying on `this`.
    const QPointer<BurstView> guard(this);
    model_.prepareRequest(*found, *workspace_, label, [guard](AppModel::PrepareResult result) {
        if (!guard)
            return;
        if (auto* message = std::get_if<std::string>(&result)) {
            guard->error_ = std::move(*message);
            guard->refresh();
            return;
        }
        guard->askToSend(std::get<PreparedRequest>(std::move(result)));
    });
}

// Puts the question and keeps the prepared request in pending_ until it is answered. An earlier
// question is put away first, so there is one box at most, and pending_ is filled after that
// because closeConfirmation() empties it.
void BurstView::askToSend(PreparedRequest prepared)
{
    closeConfirmation();
    const Burst::Bounds bounds = clamped();
    auto* box = new QMessageBox(window());
    box->setObjectName(QStringLiteral("burstConfirmation"));
    const QString title = qString(BurstTexts::confirmTitle(bounds.count, prepared.url));
    // The question in the window's title too, where a window list names it.
    box->setWindowTitle(title);
    box->setIcon(QMessageBox::Question);
    QtDialogs::setTexts(
        *box, title, qString(BurstTexts::confirmMessage(prepared.method, prepared.url, bounds.concurrency)));
    QPushButton* send = box->addButton(qString(BurstTexts::sendButton(bounds.count)), QMessageBox::AcceptRole);
    QPushButton* dismissal = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(send);
    box->setEscapeButton(dismissal);
    // Blocks the sheet, so the user can't move the sliders between the question and start(), which
    // reads them again.
    box->setWindowModality(Qt::WindowModal);
    pending_ = std::move(prepared);
    confirmation_ = box;
    connect(box, &QDialog::finished, this, [this, box, send] {
        // A box already replaced or put away is no longer confirmation_, and a late signal from it
        // must not touch the pending request.
        if (box != confirmation_)
            return;
        const bool sending = box->clickedButton() == send;
        confirmation_ = nullptr;
        box->deleteLater();
        std::optional<PreparedRequest> taken = std::exchange(pending_, std::nullopt);
        if (sending && taken)
            start(std::move(*taken));
    });
    QtDialogs::widen(*box);
    box->open();
}

void BurstView::closeConfirmation()
{
    pending_.reset();
    if (QMessageBox* box = std::exchange(confirmation_, nullptr)) {
        box->hide();
        box->deleteLater();
    }
}

void BurstView::start(PreparedRequest prepared)
{
    if (task_)
        return;
    const Burst::Bounds bounds = clamped();
    // Carried by the run's hand-overs, so that showProgress() and finished() can tell them from
    // those of another run.
    const std::uint64_t run = ++runs_;
    done_ = 0;
    summary_.reset();
    // Set before the burst starts, since its token goes into Burst::start() and hand-overs without
    // a matching task are dropped.
    task_ = Task { run, CancelToken() };
    const auto progress
        = std::make_shared<BurstProgress>(mailbox_, this, [this, run](int finished) { showProgress(run, finished); });
    // No thread of its own: the first sends start here, the client's thread replaces each
    // finished one and hands over the summary. The client is held weakly, so that its last owner
    // is always the model, on the main thread.
    const Burst::Start send = [client = std::weak_ptr(model_.runner()->client())](const PreparedRequest& request,
                                  const CancelToken& cancel, HTTPClient::Completion done) {
        // When the client is gone the send still completes, with a CancellationError in place of a
        // response.
        if (const std::shared_ptr<HTTPClient> alive = client.lock())
            alive->start(request, {}, cancel, std::move(done));
        else
            done({ std::nullopt, std::make_exception_ptr(CancellationError()) });
    };
    Burst::start(
        prepared, bounds.count, bounds.concurrency, send, [progress](int finished) { progress->report(finished); },
        task_->cancel,
        // Through the same mailbox as the progress, so it comes after every report of the run.
        [mailbox = mailbox_, this, run](BurstSummary summary) {
            mailbox->post([this, run, summary = std::move(summary)]() mutable { finished(run, std::move(summary)); });
        });
    // The sheet changes to its running state while the first sends are on their way.
    refresh();
}

// Only raises the token: task_ stays set, and the sheet in its running state, until the burst
// hands over its summary to finished().
void BurstView::cancel()
{
    if (task_)
        task_->cancel.cancel();
}

void BurstView::copyResults()
{
    if (summary_)
        model_.copyText(summary_->report());
}

// BurstProgress can show a count up to one pause late, after finished() has cleared the task; such
// a call is dropped. So is a count no higher than the one shown, which keeps the bar from going
// back.
void BurstView::showProgress(std::uint64_t run, int finished)
{
    if (!task_ || task_->run != run || finished <= done_)
        return;
    done_ = finished;
    refreshProgress();
}

// task_ goes first so that refresh() shows the idle state. The panel and the announcement read the
// summary before it is moved into summary_, and the sheet is refitted last, with the results
// filled in.
void BurstView::finished(std::uint64_t run, BurstSummary summary)
{
    if (!task_ || task_->run != run)
        return;
    task_.reset();
    results_->show(summary);
    model_.announce(BurstTexts::spoken(summary));
    summary_ = std::move(summary);
    refresh();
}

// The view can be put into its window after it was made, so the filter is set on showing. Another
// showing in the same window changes nothing; in a new one the filter moves over, so one window is
// watched at a time.
void BurstView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    QWidget* sheet = window();
    if (sheet == watchedWindow_ || sheet == this)
        return;
    if (watchedWindow_)
        watchedWindow_->removeEventFilter(this);
    watchedWindow_ = sheet;
    sheet->installEventFilter(this);
}

bool BurstView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == watchedWindow_) {
        // A plain Escape that reaches the window during a run is swallowed, since a QDialog would
        // close on it.
        if (event->type() == QEvent::KeyPress && task_) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier)
                return true;
        }
        if (event->type() == QEvent::Hide)
            cancel();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vellumbry::app
