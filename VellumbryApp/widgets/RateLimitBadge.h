#pragma once

#include "tools/RateLimitReading.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string_view>

class QLabel;
class QTimer;

namespace vellumbry::app {

// What the badge shows of a reading at one moment.
struct RateLimitBadgeContent {
    QString summary; // "42 of 60 left · resets in 0:18", "Rate limit unknown"
    QString brief; // the summary's first part where it has more: "42 of 60 left"; else empty
    std::string_view symbol; // a gauge, or a warning sign when the limit is nearly used up
    bool low = false; // drawn in orange
    QString toolTip; // the host, the raw headers and the note on what the numbers mean
    QString accessibleLabel; // "Rate limit for api.example.com: …, running low"

    friend bool operator==(const RateLimitBadgeContent&, const RateLimitBadgeContent&) = default;
};

RateLimitBadgeContent rateLimitBadgeContent(const RateLimitReading& reading, Instant now);

// How much of itself the badge shows where room is short: the whole summary, its first part, or
// the symbol alone (the tool tip and the spoken label keep the whole).
enum class RateLimitForm { full, brief, symbol };

// The widths the badge takes in each form; `brief` none when the summary has no shorter part.
struct RateLimitWidths {
    int full = 0;
    std::optional<int> brief;
    int symbol = 0;
};

// The fullest form that fits in `room`; none when not even the symbol does (the badge is hidden).
std::optional<RateLimitForm> fittingForm(int room, const RateLimitWidths& widths);

// One line telling what a server's rate-limit headers said: requests left and when the window
// resets or a retry is due, counting down every second without a new reading. Orange with a
// warning sign when the limit is nearly used up. The tool tip holds the raw headers. Where its
// owner is short of room it shows less of itself (setForm).
class RateLimitBadge : public QWidget {
    Q_OBJECT
public:
    using Clock = std::function<Instant()>;

    explicit RateLimitBadge(RateLimitReading reading, QWidget* parent = nullptr);
    // With a clock of the caller's, for tests.
    RateLimitBadge(RateLimitReading reading, Clock clock, QWidget* parent = nullptr);

    const RateLimitReading& reading() const { return reading_; }
    // A new reading is shown at once, and the second ticks start again from now.
    void setReading(RateLimitReading reading);

    const RateLimitBadgeContent& content() const { return content_; }
    QString text() const;

    RateLimitForm form() const { return form_; }
    void setForm(RateLimitForm form);
    // What each form takes now.
    RateLimitWidths widths() const;

signals:
    // The summary changed (a tick of the countdown, a new reading): its widths may have.
    void contentChanged();

private:
    void tick();
    void showText();

    RateLimitReading reading_;
    Clock clock_;
    RateLimitBadgeContent content_;
    RateLimitForm form_ = RateLimitForm::full;
    QLabel* symbol_;
    QLabel* text_;
    QTimer* ticks_;
};

} // namespace vellumbry::app
