#pragma once

#include "response/StatusLineText.h"
#include "response/ViewParts.h"
#include "widgets/Accessibility.h"

#include "pipeline/ScriptState.h"

#include <memory>
#include <vector>

class QLabel;

namespace vellumbry {
struct HTTPResponse;
}

namespace vellumbry::app {

class AppModel;
class RateLimitBadge;

// The line over a response: the status on a badge in its colour, the time, the body's size, the
// protocol, an event stream's count (and that the user stopped it), the tests' summary and the
// host's rate limit. Where it is narrow its items go on onto a second line, whole, rather than
// being cut; the rate limit takes the room its line leaves it first (a shorter text, its symbol
// alone) and starts a line of its own only when even its symbol does not fit there.
// For a screen reader it is a stop of the Tab chain, a group whose description is the line.
class StatusLine : public QWidget, public DescribesItself {
    Q_OBJECT
public:
    StatusLine(AppModel& model, std::shared_ptr<const HTTPResponse> response, const std::vector<TestResult>& tests,
        StreamEnd end = StreamEnd::byServer, QWidget* parent = nullptr);

    QLabel* badge() const { return badge_; }
    SymbolLabel* time() const { return time_; }
    SymbolLabel* size() const { return size_; }
    QLabel* protocol() const { return protocol_; }
    SymbolLabel* events() const { return events_; }
    SymbolLabel* testsSummary() const { return tests_; }
    RateLimitBadge* rateLimit() const { return rateLimit_; }

    QAccessibleInterface* makeAccessibleInterface() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void followRateLimits();
    void fitRateLimit();

    AppModel& model_;
    std::shared_ptr<const HTTPResponse> response_;
    QLabel* badge_ = nullptr;
    SymbolLabel* time_ = nullptr;
    SymbolLabel* size_ = nullptr;
    QLabel* protocol_ = nullptr;
    SymbolLabel* events_ = nullptr;
    SymbolLabel* tests_ = nullptr;
    RateLimitBadge* rateLimit_ = nullptr;
};

} // namespace vellumbry::app
