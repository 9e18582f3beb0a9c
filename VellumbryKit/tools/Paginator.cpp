/*
 * Fetches page after page from one request until something ends the run, then returns the pages
 * with the reason. The first run() supplies the client, the clock and a cancellable sleep to the
 * second, which hands them to a Run object. Its loop calls page(), which sends, waits when the
 * server asks for it, stores the page, gets the next address from nextURL() and checks it before
 * moving on. A failed send or a cancelled wait becomes a stop, so the pages fetched so far are
 * still returned.
 */
#include "tools/Paginator.h"

#include "building/URLText.h"
#include "model/Tree.h"
#include "tools/JSONPath.h"
#include "tools/RateLimit.h"
#include "tools/SendFailure.h"
#include "tools/WebURL.h"
#include "transport/HTTPClient.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>

namespace vellumbry {

namespace {

// Changes ASCII letters only, whatever the locale; bytes of multi-byte characters pass through as
// they are.
std::string lowercased(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// The result is a view into the text, empty when nothing but the given characters is there.
std::string_view trimmed(std::string_view text, std::string_view characters)
{
    const std::size_t first = text.find_first_not_of(characters);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(characters) - first + 1);
}

// Empty pieces are dropped, so "a&&b" gives "a" and "b". The pieces are views and must not outlive
// the text.
std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(separator, start), text.size());
        if (end > start)
            pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

// What a query item's name or value may hold as it is; "&", "=", "+" and "#" are encoded.
std::string queryEncoded(std::string_view text)
{
    // "%" is not listed, so the text is taken as not yet encoded: "a%20b" becomes "a%2520b".
    static constexpr std::string_view kept = "-._~!$'()*,;:@/?";
    std::string out;
    for (const char c : text) {
        // char may be signed; without the cast, a byte such as 0xC3 could shift to a negative
        // index into hex.
        const auto byte = static_cast<unsigned char>(c);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || kept.find(c) != kept.npos) {
            out.push_back(c);
            continue;
        }
        static constexpr char hex[] = "0123456789ABCDEF";
        out += '%';
        out += hex[byte >> 4];
        out += hex[byte & 0xF];
    }
    return out;
}

// For query items already in a URL: escapes stay as they are and just the bare "+" changes, so
// "q=a+b%20c" becomes "q=a%2Bb%20c".
std::string plusEncoded(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        if (c == '+')
            out += "%2B";
        else
            out.push_back(c);
    }
    return out;
}

// The "rel" parameter of one link names next among its space-separated relations.
bool isNextRelation(std::string_view parameters)
{
    for (const std::string_view rawPiece : split(parameters, ';')) {
        // The comma before the next link ends up in the last piece of this one, so it is trimmed
        // along with the spaces.
        std::string_view piece = trimmed(rawPiece, " ,");
        // A piece made up of "=" alone finds npos; the minimum turns that into removing the whole
        // piece.
        piece.remove_prefix(std::min(piece.find_first_not_of('='), piece.size()));
        if (piece.empty())
            continue;
        const std::size_t equals = piece.find('=');
        if (equals == std::string_view::npos || equals + 1 == piece.size())
            continue;
        const std::string_view name = trimmed(piece.substr(0, equals), " \t");
        const std::string_view value = trimmed(piece.substr(equals + 1), " \t");
        if (name.empty() || value.empty() || lowercased(name) != "rel")
            continue;
        // Whole words are compared, so rel="prev NEXT" matches and rel="nextpage" does not.
        const std::string relations = lowercased(trimmed(value, "\""));
        for (const std::string_view word : split(relations, ' ')) {
            if (word == "next")
                return true;
        }
    }
    return false;
}

// With a base, a relative reference is resolved against it; without one, a reference that has no
// scheme of its own gives none.
std::optional<std::string> absoluteReference(std::string_view reference, const std::optional<std::string>& base)
{
    if (base)
        return WebURL::resolve(reference, *base);
    const std::optional<WebURL::Origin> origin = WebURL::origin(reference);
    if (!origin || !origin->scheme)
        return std::nullopt;
    return WebURL::absoluteText(reference);
}

// Waits on the calling thread until the time has passed or the token is cancelled.
void sleepCancellably(double seconds, const CancelToken& cancel)
{
    struct Alarm {
        std::mutex mutex; // guards rung
        std::condition_variable changed; // signalled when rung becomes true
        bool rung = false;
    };
    // The handler holds its own share, so the alarm stays alive even if a handler is still running
    // when this function returns.
    const auto alarm = std::make_shared<Alarm>();
    const CancelToken::HandlerID handler = cancel.onCancel([alarm] {
        const std::lock_guard lock(alarm->mutex);
        alarm->rung = true;
        alarm->changed.notify_all();
    });
    {
        // A day at most per call: a longer wait would pass every time limit anyway.
        const auto duration = std::chrono::duration<double>(std::clamp(seconds, 0.0, 86400.0));
        std::unique_lock lock(alarm->mutex);
        // The predicate ignores spurious wake-ups and ends the wait at once if the alarm rang
        // before it began.
        alarm->changed.wait_for(
            lock, std::chrono::duration_cast<std::chrono::nanoseconds>(duration), [&] { return alarm->rung; });
    }
    // The mutex is released by now, so a handler that is just starting can still take it and
    // finish.
    cancel.removeHandler(handler);
    // A timeout and a wake-up both arrive here; the token tells them apart. pause() turns the
    // exception into a cancelled stop.
    if (cancel.isCancelled())
        throw CancellationError();
}

// A body that is not JSON gives none instead of an error, because following Link headers does not
// need it. The other modes stop in nextURL().
std::optional<Tree> parsedJSON(const std::string& body)
{
    try {
        return Tree::parseJSONData(body);
    } catch (const ParseError&) {
        return std::nullopt;
    }
}

// One run's working state; nothing outlives the call.
class Run {
public:
    // The arguments are kept by reference and must outlive the object, as they do in run(), where
    // it is created and called in one expression.
    Run(const PreparedRequest& request, const PaginationSettings& settings, const Paginator::Send& send,
        const Paginator::Sleep& sleep, const Paginator::Clock& now, const Paginator::EventHandler& onEvent,
        const CancelToken& cancel)
        : given_(request)
        , settings_(settings)
        , send_(send)
        , sleep_(sleep)
        , now_(now)
        , onEvent_(onEvent)
        , cancel_(cancel)
    {
    }

    PaginationResult operator()()
    {
        start_ = now_();
        deadline_ = instantAfter(start_, settings_.timeLimit);
        // The given URL counts as visited from the start, so a link back to it ends the run as
        // repeated.
        seen_.insert(WebURL::absoluteText(given_.url));
        // Link, next URL and cursor runs send the first request unchanged; the numbered modes set
        // their parameter already here, to the first page or to offset 0.
        current_ = given_;
        if (settings_.mode == PageMode::pageNumber)
            current_.url = Paginator::url(given_.url, settings_.parameter, std::to_string(settings_.firstPage));
        else if (settings_.mode == PageMode::offset)
            current_.url = Paginator::url(given_.url, settings_.parameter, "0");
        for (;;) {
            if (std::optional<PaginationStop> stop = page())
                return finish(std::move(*stop));
        }
    }

private:
    using Kind = PaginationStop::Kind;

    // One pass from the head of the loop; a stop ends the run.
    std::optional<PaginationStop> page()
    {
        // The order settles which reason is reported when several apply: cancelled, then the page
        // cap, then the time limit.
        if (cancel_.isCancelled())
            return PaginationStop::of(Kind::cancelled);
        // The previous pass has already looked for a next page. With a cap of 3, a third page
        // whose Link header names no next one ends the run as the last page, not at the cap.
        if (static_cast<std::int64_t>(pages_.size()) >= settings_.maxPages)
            return PaginationStop::pageLimit(settings_.maxPages);
        if (now_() >= deadline_)
            return PaginationStop::of(Kind::timeLimit);

        HTTPResponse response;
        // Counts the waits for this page alone. With maxWaits at 5, attempts 0 to 4 may pause and
        // attempt 5 gives up, so one page is sent at most six times.
        for (int attempt = 0;; ++attempt) {
            try {
                response = send_(current_);
            } catch (...) {
                const std::exception_ptr error = std::current_exception();
                // A send broken off by cancelling may surface as some other error, so the token is
                // asked as well.
                if (SendFailure::isCancellation(error) || cancel_.isCancelled())
                    return PaginationStop::of(Kind::cancelled);
                return PaginationStop::failed(SendFailure::message(error));
            }
            const Instant received = now_();
            lastRate_ = RateLimitReading::read(response.headers, response.status, WebURL::host(current_.url), received);
            // Reported before the status is judged, so the listener also gets the reading of a 429
            // or 503.
            report(PaginationEvent { *lastRate_ });
            if (response.status != 429 && response.status != 503)
                break;
            const std::optional<double> wait = RateLimit::wait(response, attempt, received);
            // Without a wait to follow, the 429 or 503 leaves the loop and ends the run as an HTTP
            // error below.
            if (!wait)
                break;
            if (attempt == Pagination::maxWaits)
                return PaginationStop::of(Kind::tooManyWaits);
            // A wait that would end past the deadline is not begun; the run stops right away.
            if (instantAfter(received, *wait) > deadline_)
                return PaginationStop::waitTooLong(*wait);
            const std::string why = "The server answered " + std::to_string(response.status) + " "
                + HTTPResponse::statusTextFor(response.status) + ".";
            if (std::optional<PaginationStop> stop = pause(*wait, why))
                return stop;
        }
        if (response.status < 200 || response.status > 299)
            return PaginationStop::httpError(response.status);

        const std::optional<Tree> json = parsedJSON(response.body);
        // Stays none when the body is not JSON or has no array at the path, which is different
        // from an empty array with 0 items. The numbered modes depend on the difference.
        std::optional<std::int64_t> items;
        if (json) {
            if (const Tree* found = JSONPath::value(*json, settings_.itemsPath); found && found->arrayValue())
                items = static_cast<std::int64_t>(found->arrayValue()->size());
        }
        totalBytes_ += static_cast<std::int64_t>(response.body.size());
        // Moves the body out of the response, so it has to come after the parsing and the byte
        // count. nextURL() works from the parsed tree, the headers and the URL.
        pages_.push_back(FetchedPage {
            static_cast<std::int64_t>(pages_.size()) + 1, response.status, std::move(response.body), items });
        report(PaginationEvent { pages_.back() });
        // Checked after storing, so the page that crosses the limit is kept and reported.
        if (totalBytes_ > Pagination::maxBytes)
            return PaginationStop::of(Kind::sizeLimit);

        std::optional<std::string> cursor;
        const auto next = nextURL(response, json, items, cursor);
        if (const auto* stop = std::get_if<PaginationStop>(&next))
            return *stop;
        const std::string& nextURL = std::get<std::string>(next);
        // current_ keeps the rest of the given request, headers included, and changes just its
        // URL. The comparison is with the given URL, not the previous page, so the run cannot
        // drift to another origin step by step.
        if (!Paginator::sameOrigin(nextURL, given_.url)) {
            const std::string host = WebURL::host(nextURL);
            return PaginationStop::otherHost(host.empty() ? nextURL : host);
        }
        // insert() reports false for an address already in the set, which ends a loop such as A to
        // B and back to A.
        if (!seen_.insert(WebURL::absoluteText(nextURL)).second)
            return PaginationStop::of(Kind::repeated);
        current_.url = nextURL;

        // At the cap the next pass stops before sending, so waiting would only delay the end.
        if (static_cast<std::int64_t>(pages_.size()) < settings_.maxPages) {
            const Instant now = now_();
            // A successful answer can call for a wait too. It happens here, before the next
            // request, under the same deadline rule as above.
            const std::optional<double> wait = RateLimit::wait(response, 0, now);
            if (wait && *wait > 0) {
                if (instantAfter(now, *wait) > deadline_)
                    return PaginationStop::waitTooLong(*wait);
                if (std::optional<PaginationStop> stop = pause(*wait, "No requests left in the rate-limit window."))
                    return stop;
            }
        }
        if (settings_.mode == PageMode::cursor)
            previousCursor_ = cursor;
        return std::nullopt;
    }

    // Gives the next address or the reason there is none, without changing the run. pages_ already
    // includes the page just received. cursor is filled in cursor mode alone, for page() to
    // remember.
    std::variant<std::string, PaginationStop> nextURL(const HTTPResponse& response, const std::optional<Tree>& json,
        std::optional<std::int64_t> items, std::optional<std::string>& cursor) const
    {
        // Relative links are resolved against the URL the response reports, or against the one
        // asked for when it reports none.
        const std::optional<std::string> base = response.url ? response.url : std::optional(current_.url);
        const auto lastPage = PaginationStop::of(Kind::lastPage);
        const auto pageCount = static_cast<std::int64_t>(pages_.size());
        switch (settings_.mode) {
        case PageMode::linkHeader: {
            const std::optional<std::string> link = Paginator::nextLink(response.value("Link"), base);
            if (!link)
                return lastPage;
            return *link;
        }
        case PageMode::nextURL: {
            if (!json)
                return PaginationStop::of(Kind::notJSON);
            const std::optional<std::string> text = JSONPath::text(JSONPath::value(*json, settings_.nextPath));
            if (!text || text->empty())
                return lastPage;
            std::optional<std::string> resolved = WebURL::resolve(*text, *base);
            // A next value that cannot be resolved ends the run like a missing or empty one.
            if (!resolved)
                return lastPage;
            return std::move(*resolved);
        }
        case PageMode::cursor: {
            if (!json)
                return PaginationStop::of(Kind::notJSON);
            cursor = JSONPath::text(JSONPath::value(*json, settings_.nextPath));
            if (!cursor || cursor->empty())
                return lastPage;
            // On the first page previousCursor_ is none, which never equals the non-empty cursor
            // at this point.
            if (cursor == previousCursor_)
                return PaginationStop::of(Kind::repeated);
            // Built from the given URL, so the user's other query items stay while the parameter
            // is replaced.
            return Paginator::url(given_.url, settings_.parameter, *cursor);
        }
        case PageMode::pageNumber: {
            if (!items)
                return PaginationStop::noItems(settings_.itemsPath);
            // The end shows as an empty page, which is itself stored and counted among the pages.
            if (*items == 0)
                return lastPage;
            std::int64_t number = 0;
            // A first page near the integer limit has no next number to ask for.
            if (__builtin_add_overflow(settings_.firstPage, pageCount, &number))
                return lastPage;
            // With a first page of 1 and two pages fetched, the next number is 3.
            return Paginator::url(given_.url, settings_.parameter, std::to_string(number));
        }
        case PageMode::offset: {
            if (!items)
                return PaginationStop::noItems(settings_.itemsPath);
            // A short page is the last one: with a size of 100, a page of 100 leads to offset 100
            // and a page of 40 ends the run. A total that is an exact multiple takes one more,
            // empty page.
            if (*items == 0 || *items < settings_.pageSize)
                return lastPage;
            std::int64_t offset = 0;
            if (__builtin_mul_overflow(settings_.pageSize, pageCount, &offset))
                return lastPage;
            return Paginator::url(given_.url, settings_.parameter, std::to_string(offset));
        }
        }
        return lastPage;
    }

    // Announces when the wait will end before sleeping, so a listener can count down meanwhile.
    // None means the run goes on.
    std::optional<PaginationStop> pause(double seconds, std::string why)
    {
        report(PaginationEvent { PaginationEvent::Waiting { instantAfter(now_(), seconds), std::move(why) } });
        try {
            sleep_(seconds);
        } catch (...) {
            // Whatever the sleep throws is taken as a cancellation.
            return PaginationStop::of(Kind::cancelled);
        }
        // Adds the seconds asked for, not the time measured; a sleep that throws adds nothing.
        waited_ += seconds;
        // A sleep passed in by the caller may return normally on cancelling, so the token is
        // checked as well.
        if (cancel_.isCancelled())
            return PaginationStop::of(Kind::cancelled);
        return std::nullopt;
    }

    void report(const PaginationEvent& event) const
    {
        if (onEvent_)
            onEvent_(event);
    }

    // Moves the pages out, so a Run is good for one call.
    PaginationResult finish(PaginationStop stop)
    {
        return PaginationResult { std::move(pages_), std::move(stop), secondsBetween(start_, now_()), waited_,
            lastRate_ };
    }

    const PreparedRequest& given_;
    const PaginationSettings& settings_;
    const Paginator::Send& send_;
    const Paginator::Sleep& sleep_;
    const Paginator::Clock& now_;
    const Paginator::EventHandler& onEvent_;
    const CancelToken& cancel_;

    Instant start_;
    Instant deadline_;
    PreparedRequest current_;
    std::vector<FetchedPage> pages_;
    std::int64_t totalBytes_ = 0;
    double waited_ = 0;
    std::optional<RateLimitReading> lastRate_;
    // Addresses in the form WebURL::absoluteText() gives; both inserts must use it, or the same
    // page could go unnoticed.
    std::set<std::string> seen_;
    std::optional<std::string> previousCursor_;
};

} // namespace

PaginationResult Paginator::run(const PreparedRequest& request, const PaginationSettings& settings, HTTPClient& client,
    const EventHandler& onEvent, const CancelToken& cancel)
{
    // These callables capture by reference and live in this frame, which is enough because the
    // call below returns only when the run is over.
    const Send send = [&](const PreparedRequest& page) { return client.send(page, {}, cancel); };
    const Sleep sleep = [&](double seconds) { sleepCancellably(seconds, cancel); };
    const Clock now = [] { return Instant(std::chrono::system_clock::now()); };
    return run(request, settings, send, sleep, now, onEvent, cancel);
}

PaginationResult Paginator::run(const PreparedRequest& request, const PaginationSettings& settings, const Send& send,
    const Sleep& sleep, const Clock& now, const EventHandler& onEvent, const CancelToken& cancel)
{
    return Run(request, settings, send, sleep, now, onEvent, cancel)();
}

// Sets one query parameter: items already bearing the name are dropped and the new one goes last,
// before the fragment. For "page" and "2", "?page=1&q=a#top" becomes "?q=a&page=2#top". A URL that
// does not parse comes back unchanged.
std::string Paginator::url(std::string_view url, std::string_view name, std::string_view value)
{
    if (!URLText::parse(url))
        return std::string(url);
    // The fragment is cut off first, so a "?" inside it is not mistaken for the start of the
    // query.
    const std::size_t hash = url.find('#');
    const std::string_view fragment = hash == std::string_view::npos ? std::string_view() : url.substr(hash);
    const std::string_view beforeFragment = url.substr(0, hash);
    const std::size_t question = beforeFragment.find('?');
    std::string query;
    if (question != std::string_view::npos) {
        for (const std::string_view item : split(beforeFragment.substr(question + 1), '&')) {
            const std::string_view rawName = item.substr(0, item.find('='));
            // Names are compared decoded, so "p%61ge" is replaced as "page" too; one that cannot
            // be decoded is compared as it stands.
            if (URLText::percentDecoded(rawName).value_or(std::string(rawName)) == name)
                continue;
            query += plusEncoded(item) + "&";
        }
    }
    query += queryEncoded(name) + "=" + queryEncoded(value);
    return std::string(beforeFragment.substr(0, question)) + "?" + query + std::string(fragment);
}

// Walks the header's links, taking the text between one ">" and the following "<" as that link's
// parameters. The first link marked next decides the result, even if its target cannot be made
// absolute. In <a>; rel="prev", <b>; rel="next" it is b.
std::optional<std::string> Paginator::nextLink(
    const std::optional<std::string>& header, const std::optional<std::string>& base)
{
    if (!header)
        return std::nullopt;
    const std::string_view value = *header;
    std::size_t open = value.find('<');
    while (open != std::string_view::npos) {
        const std::size_t close = value.find('>', open + 1);
        if (close == std::string_view::npos)
            return std::nullopt;
        const std::string_view target = value.substr(open + 1, close - open - 1);
        const std::size_t nextOpen = value.find('<', close + 1);
        const std::string_view parameters = value.substr(
            close + 1, nextOpen == std::string_view::npos ? std::string_view::npos : nextOpen - close - 1);
        if (isNextRelation(parameters))
            return absoluteReference(target, base);
        open = nextOpen;
    }
    return std::nullopt;
}

// Two URLs agree when scheme, host and port do, ignoring ASCII case. A URL whose origin cannot be
// read matches nothing, not even itself.
bool Paginator::sameOrigin(std::string_view a, std::string_view b)
{
    const std::optional<WebURL::Origin> first = WebURL::origin(a);
    const std::optional<WebURL::Origin> second = WebURL::origin(b);
    if (!first || !second)
        return false;
    const auto agree = [](const std::optional<std::string>& x, const std::optional<std::string>& y) {
        // A missing part matches only another missing part.
        if (!x || !y)
            return !x && !y;
        return lowercased(*x) == lowercased(*y);
    };
    return agree(first->scheme, second->scheme) && agree(first->host, second->host)
        && effectivePort(a) == effectivePort(b);
}

// Fills in the default port, so an https URL without a port agrees with one that says 443. An
// explicit port wins; schemes other than http and https have no default and give none.
std::optional<long> Paginator::effectivePort(std::string_view url)
{
    const std::optional<WebURL::Origin> origin = WebURL::origin(url);
    if (!origin)
        return std::nullopt;
    if (origin->port)
        return origin->port;
    const std::string scheme = lowercased(origin->scheme.value_or(""));
    if (scheme == "https")
        return 443;
    if (scheme == "http")
        return 80;
    return std::nullopt;
}

} // namespace vellumbry
