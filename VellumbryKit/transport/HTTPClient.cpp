#include "transport/HTTPClient.h"

#include "base/ASCIIText.h"
#include "transport/ClientCertificateTLS.h"
#include "transport/Hosts.h"
#include "transport/KeptEvents.h"
#include "transport/ResponseTooLargeError.h"
#include "transport/URLError.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <variant>
#include <vector>

namespace vellumbry {

namespace {

using SteadyClock = std::chrono::steady_clock;

std::string_view trimmed(std::string_view text)
{
    return trimmedASCII(text, " \t\r\n");
}

// The parts of a URL that decide where a request goes.
struct URLParts {
    std::string scheme;
    std::string host;
    long port = 0;

    // Same scheme, host and port: the same origin.
    friend bool operator==(const URLParts&, const URLParts&) = default;
};

std::optional<URLParts> urlParts(const std::string& url)
{
    CURLU* handle = curl_url();
    std::optional<URLParts> parts;
    if (curl_url_set(handle, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char* scheme = nullptr;
        char* host = nullptr;
        char* port = nullptr;
        if (curl_url_get(handle, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK
            && curl_url_get(handle, CURLUPART_HOST, &host, 0) == CURLUE_OK
            && curl_url_get(handle, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
            parts = URLParts { asciiLowercased(scheme), asciiLowercased(host), std::strtol(port, nullptr, 10) };
        }
        curl_free(scheme);
        curl_free(host);
        curl_free(port);
    }
    curl_url_cleanup(handle);
    return parts;
}

bool isHTTPScheme(const std::string& scheme) { return scheme == "http" || scheme == "https"; }

// The headers that describe a body: they go when a redirect drops the body.
bool isBodyHeader(std::string_view name)
{
    const auto lower = asciiLowercased(name);
    return lower == "content-type" || lower == "content-length" || lower == "content-encoding"
        || lower == "content-language" || lower == "content-location";
}

bool hasLineBreak(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

char lowerASCII(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Orders header names as their lower-cased forms would be ordered, without making them.
bool nameLess(std::string_view a, std::string_view b)
{
    return std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) { return lowerASCII(x) < lowerASCII(y); });
}

void ensureCurlInitialized()
{
    // curl_global_init is not thread-safe and must run before any other libcurl call.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

// One send from its start to its completion, across all its hops. Only the thread driving the
// transfers touches it.
struct Transfer {
    std::uint64_t id = 0;
    PreparedRequest request;
    HTTPClient::EventHandler onEvent;
    HTTPClient::Completion completion;
    CancelToken cancel;
    CancelToken::HandlerID cancelHandler = 0;
    bool completed = false;
    std::size_t bodyLimit = HTTPClient::defaultResponseLimit;

    CURL* easy = nullptr;
    bool easyCarriesCredentials = false;  // the handle was set up to answer challenges
    curl_slist* headerList = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    // The current hop.
    std::string method;
    std::string url;
    std::optional<std::string> body;
    std::vector<Header> headers;
    std::optional<URLParts> parts;  // of url
    std::optional<URLParts> originalParts;  // of the first hop's url
    std::size_t uploadOffset = 0;
    SteadyClock::time_point hopStart;
    SteadyClock::time_point lastActivity;
    // The driving thread's clock reading before its current round of transfers: activity in
    // a callback is stamped with it, which is close enough for idle time-outs and saves a
    // reading of the clock per header line and chunk.
    const SteadyClock::time_point* roundStart = nullptr;
    std::optional<double> requestEnd;

    // What the current hop received.
    bool sawStatusLine = false;
    std::vector<Header> blockHeaders;  // the header block being read
    std::optional<std::vector<Header>> head;  // the last complete final header block
    bool eventStream = false;
    std::string data;
    bool bodyTooLarge = false; // the body passed bodyLimit: data holds its first bodyLimit bytes
    SSEParser parser;
    KeptEvents events;
    std::exception_ptr handlerError;

    int hops = 0;
    double earlierHopsSeconds = 0;

    ~Transfer()
    {
        if (easy != nullptr)
            curl_easy_cleanup(easy);
        curl_slist_free_all(headerList);
    }

    double secondsSinceHopStart() const
    {
        return std::chrono::duration<double>(SteadyClock::now() - hopStart).count();
    }
};

class HTTPClient::Engine : public std::enable_shared_from_this<Engine> {
public:
    Engine(AllowInsecure allowInsecure, std::shared_ptr<ClientCertificateProvider> certificates,
        ResponseLimit responseLimit)
        : allowInsecure_(std::move(allowInsecure))
        , certificates_(std::move(certificates))
        , responseLimit_(std::move(responseLimit))
    {
        ensureCurlInitialized();
        multi_ = curl_multi_init();
        share_ = curl_share_init();
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        thread_ = std::thread([this] { run(); });
    }

    ~Engine()
    {
        curl_share_cleanup(share_);
        curl_multi_cleanup(multi_);
    }

    void stop()
    {
        {
            const std::lock_guard lock(queueMutex_);
            stopping_ = true;
        }
        roleFree_.notify_all();
        curl_multi_wakeup(multi_);
        thread_.join();
    }

    void start(PreparedRequest request, EventHandler onEvent, CancelToken cancel, Completion completion)
    {
        enqueue(StartCommand { makeTransfer(std::move(request), std::move(onEvent), std::move(cancel),
            std::move(completion)) });
    }

    // A blocking send drives the transfers itself while no other thread does: the exchange then
    // costs no hand-over to the transport thread and back. Otherwise it waits like any other.
    Result send(PreparedRequest request, EventHandler onEvent, CancelToken cancel)
    {
        // Should the client go while this thread drives, the engine stays until it let go.
        const auto self = shared_from_this();
        Outcome outcome;
        auto transfer = makeTransfer(std::move(request), std::move(onEvent), std::move(cancel),
            [&outcome](Result result) { outcome.set(std::move(result)); });
        if (enqueue(StartCommand { std::move(transfer) }, true) == Queued::toLead)
            drive(&outcome);
        return outcome.take();
    }

    void clearCookies()
    {
        std::promise<void> done;
        if (enqueue(ClearCookiesCommand { &done }) != Queued::refused)
            done.get_future().wait();
    }

private:
    struct StartCommand {
        std::unique_ptr<Transfer> transfer;
    };
    struct CancelCommand {
        std::uint64_t id;
    };
    struct ClearCookiesCommand {
        std::promise<void>* done;
    };
    using Command = std::variant<StartCommand, CancelCommand, ClearCookiesCommand>;

    // The result of a blocking send, set once by whichever thread completes it.
    class Outcome {
    public:
        // Notifies under the lock: the waiter may destroy this as soon as it sees the result.
        void set(Result&& result)
        {
            const std::lock_guard lock(mutex_);
            result_ = std::move(result);
            done_.store(true, std::memory_order_release);
            set_.notify_all();
        }
        // Tells the thread that drives for this send when to stop; no lock on that path.
        bool isSet() const { return done_.load(std::memory_order_acquire); }
        Result take()
        {
            std::unique_lock lock(mutex_);
            set_.wait(lock, [this] { return result_.has_value(); });
            return std::move(*result_);
        }

    private:
        std::mutex mutex_;  // guards result_
        std::condition_variable set_;  // signalled when result_ is set
        std::optional<Result> result_;
        std::atomic<bool> done_ { false };  // result_ is set; read without the lock
    };

    std::unique_ptr<Transfer> makeTransfer(
        PreparedRequest request, EventHandler onEvent, CancelToken cancel, Completion completion)
    {
        auto transfer = std::make_unique<Transfer>();
        transfer->id = nextID_++;
        transfer->request = std::move(request);
        transfer->onEvent = std::move(onEvent);
        transfer->completion = std::move(completion);
        transfer->cancel = std::move(cancel);
        transfer->roundStart = &roundStart_;
        transfer->bodyLimit = responseLimit_ ? responseLimit_() : defaultResponseLimit;
        return transfer;
    }

    enum class Queued {
        refused,  // the engine stopped: a start was completed at once with CancellationError
        taken,  // the driving thread takes it
        toLead,  // the caller took the free driving role and must drive now
    };

    // Queues the command and makes sure a thread takes it: the one driving wakes from its poll,
    // or the transport thread starts driving. With `mayLead` the caller takes a free role itself.
    Queued enqueue(Command command, bool mayLead = false)
    {
        std::unique_lock lock(queueMutex_);
        if (stopping_) {
            lock.unlock();
            if (auto* start = std::get_if<StartCommand>(&command))
                start->transfer->completion({ std::nullopt, std::make_exception_ptr(CancellationError()) });
            if (auto* clear = std::get_if<ClearCookiesCommand>(&command))
                clear->done->set_value();
            return Queued::refused;
        }
        commands_.push_back(std::move(command));
        if (!driving_ && mayLead) {
            driving_ = true;
            driver_ = std::this_thread::get_id();
            return Queued::toLead;
        }
        // The driving thread queueing from a completion or a handler takes the command before it
        // polls again: waking its own poll would only cost two system calls per command.
        const bool driven = driving_ && driver_ != std::this_thread::get_id();
        lock.unlock();
        if (driven)
            curl_multi_wakeup(multi_);
        else
            roleFree_.notify_one();
        return Queued::taken;
    }

    // The transport thread: it drives whenever work waits and no caller drives.
    void run()
    {
        for (;;) {
            {
                std::unique_lock lock(queueMutex_);
                roleFree_.wait(
                    lock, [this] { return !driving_ && (stopping_ || unfinished_ || !commands_.empty()); });
                driving_ = true;
                driver_ = std::this_thread::get_id();
                if (stopping_)
                    break;
            }
            drive(nullptr);
        }
        handleCommands();
        while (!transfers_.empty()) {
            auto& transfer = *transfers_.begin()->second;
            curl_multi_remove_handle(multi_, transfer.easy);
            fail(transfer, std::make_exception_ptr(CancellationError()));
        }
        // Before the share handle goes: a handle still using it would keep it alive.
        for (CURL* easy : idleEasies_)
            curl_easy_cleanup(easy);
        idleEasies_.clear();
    }

    // Runs the multi handle on the calling thread, which holds the driving role. A caller's
    // send (`own`) gives the role back once its own transfer completed; the transport thread
    // once nothing is left to do. Both give it back when the engine stops.
    // Nothing may escape: the role would never be given back.
    void drive(const Outcome* own) noexcept
    {
        for (;;) {
            if (handleCommands() || (own != nullptr && own->isSet()))
                break;
            roundStart_ = SteadyClock::now();
            int running = 0;
            curl_multi_perform(multi_, &running);
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
                if (message->msg != CURLMSG_DONE)
                    continue;
                Transfer* transfer = nullptr;
                curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
                if (transfer != nullptr)
                    hopDone(*transfer, message->data.result);
            }
            expireIdleTransfers();
            if (own != nullptr && own->isSet())
                break;
            if (own == nullptr && transfers_.empty()) {
                const std::lock_guard lock(queueMutex_);
                if (commands_.empty()) {
                    driving_ = false;
                    unfinished_ = false;
                    return;
                }
                continue;
            }
            if (!commandsWaiting())
                curl_multi_poll(multi_, nullptr, 0, pollMilliseconds(), nullptr);
        }
        bool handOver = false;
        {
            const std::lock_guard lock(queueMutex_);
            driving_ = false;
            unfinished_ = !transfers_.empty();
            handOver = unfinished_ || stopping_ || !commands_.empty();
        }
        if (handOver)
            roleFree_.notify_one();
    }

    // Whether commands wait, such as those the driving thread queued itself.
    bool commandsWaiting()
    {
        const std::lock_guard lock(queueMutex_);
        return !commands_.empty();
    }

    // Takes the queued commands and carries them out; true when the engine is stopping.
    bool handleCommands()
    {
        bool stopping = false;
        {
            const std::lock_guard lock(queueMutex_);
            taken_.swap(commands_);
            stopping = stopping_;
        }
        for (auto& command : taken_)
            handle(command);
        taken_.clear();
        return stopping;
    }

    // Handles are reused across sends: making one costs more than the rest of a small exchange.
    // A handle keeps the options every hop shares, set when it is made; configure() sets all
    // the others on every hop.
    CURL* takeEasy()
    {
        if (idleEasies_.empty()) {
            CURL* easy = curl_easy_init();
            setSharedOptions(easy);
            return easy;
        }
        CURL* easy = idleEasies_.back();
        idleEasies_.pop_back();
        return easy;
    }

    void giveBackEasy(CURL* easy, bool carriesCredentials)
    {
        if (idleEasies_.size() >= maxIdleEasies) {
            curl_easy_cleanup(easy);
            return;
        }
        if (carriesCredentials) {
            renewEasy(easy);
        } else {
            // The transfer that owns these goes now; the next hop sets its own.
            curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, nullptr);
            curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
        }
        idleEasies_.push_back(easy);
    }

    // A handle that answered a challenge keeps what it learnt (a Digest nonce, the scheme it
    // picked) beyond its options: only a reset forgets that. curl_easy_reset forgets, without
    // freeing, a cookie file name that no transfer has read yet; with the shared cookies
    // clearing the name first clears only that name.
    void renewEasy(CURL* easy)
    {
        curl_easy_setopt(easy, CURLOPT_COOKIEFILE, nullptr);
        curl_easy_reset(easy);
        setSharedOptions(easy);
    }

    void setSharedOptions(CURL* easy)
    {
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        // A reused handle would otherwise resume TLS sessions made under an earlier hop's trust
        // and client certificate.
        curl_easy_setopt(easy, CURLOPT_SSL_SESSIONID_CACHE, 0L);
        curl_easy_setopt(easy, CURLOPT_SHARE, share_);
        curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(easy, CURLOPT_USERAGENT, "Vellumbry");
        // The request's time-out is an idle time-out, kept by the driving thread
        // (expireIdleTransfers); a whole exchange, streams included, may last at most seven days.
        curl_easy_setopt(easy, CURLOPT_TIMEOUT, 604800L);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Engine::onHeader);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Engine::onData);
        // Only called for a body; the body goes through them, which also marks when sending ended.
        curl_easy_setopt(easy, CURLOPT_READFUNCTION, &Engine::onRead);
        curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, &Engine::onSeek);
        // Only called for TLS connections.
        if (certificates_) {
            curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &Engine::onSSLContext);
            curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, this);
        }
    }

    void handle(Command& command)
    {
        if (auto* start = std::get_if<StartCommand>(&command)) {
            auto& transfer = *start->transfer;
            transfers_.emplace(transfer.id, std::move(start->transfer));
            begin(transfer);
            return;
        }
        if (const auto* cancel = std::get_if<CancelCommand>(&command)) {
            if (const auto found = transfers_.find(cancel->id); found != transfers_.end())
                cancelled(*found->second);
            return;
        }
        if (const auto* clear = std::get_if<ClearCookiesCommand>(&command)) {
            CURL* easy = curl_easy_init();
            curl_easy_setopt(easy, CURLOPT_SHARE, share_);
            curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
            curl_easy_setopt(easy, CURLOPT_COOKIELIST, "ALL");
            curl_easy_cleanup(easy);
            clear->done->set_value();
        }
    }

    void begin(Transfer& transfer)
    {
        for (const auto& header : transfer.request.headers) {
            if (hasLineBreak(header.name) || hasLineBreak(header.value)) {
                fail(transfer,
                    std::make_exception_ptr(URLError(URLError::Code::invalidHeader, transfer.request.url, header.name)));
                return;
            }
        }
        // A token that is already cancelled runs this at once; the cancel is then the next
        // command this thread takes.
        const std::weak_ptr<Engine> weak = weak_from_this();
        transfer.cancelHandler = transfer.cancel.onCancel([weak, id = transfer.id] {
            if (const auto engine = weak.lock())
                engine->enqueue(CancelCommand { id });
        });
        // Only the hops read these from here on.
        transfer.method = std::move(transfer.request.method);
        transfer.url = std::move(transfer.request.url);
        transfer.body = std::move(transfer.request.body);
        transfer.headers = std::move(transfer.request.headers);
        transfer.parts = parsedURL(transfer.url);
        transfer.originalParts = transfer.parts;
        startHop(transfer);
    }

    // Sends repeat their URLs (a burst, polling, a list's first page): the last one's parts
    // are kept.
    const std::optional<URLParts>& parsedURL(const std::string& url)
    {
        if (url != lastURL_) {
            lastParts_ = urlParts(url);
            lastURL_ = url;
        }
        return lastParts_;
    }

    void startHop(Transfer& transfer)
    {
        ++transfer.hops;
        transfer.sawStatusLine = false;
        transfer.blockHeaders.clear();
        transfer.head.reset();
        transfer.eventStream = false;
        transfer.data.clear();
        transfer.bodyTooLarge = false;
        transfer.uploadOffset = 0;
        transfer.requestEnd.reset();
        configure(transfer);
        transfer.hopStart = SteadyClock::now();
        transfer.lastActivity = transfer.hopStart;
        curl_multi_add_handle(multi_, transfer.easy);
    }

    // Sets every option that may differ between hops, whatever the handle's last hop set;
    // connections, DNS and cookies live in the multi and share handles.
    void configure(Transfer& transfer)
    {
        if (transfer.easy == nullptr)
            transfer.easy = takeEasy();
        else if (transfer.easyCarriesCredentials)
            renewEasy(transfer.easy);
        transfer.easyCarriesCredentials = false;
        CURL* easy = transfer.easy;
        curl_slist_free_all(transfer.headerList);
        transfer.headerList = nullptr;

        curl_easy_setopt(easy, CURLOPT_PRIVATE, &transfer);
        curl_easy_setopt(easy, CURLOPT_URL, transfer.url.c_str());
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.errorBuffer);
        const auto timeoutMilliseconds = static_cast<long>(idleTimeout(transfer).count());
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, timeoutMilliseconds);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
        curl_easy_setopt(easy, CURLOPT_READDATA, &transfer);
        curl_easy_setopt(easy, CURLOPT_SEEKDATA, &transfer);

        configureMethod(transfer);
        configureHeaders(transfer);
        configureTLS(transfer);

        const auto& parts = transfer.parts;
        const bool sameOrigin = parts && parts == transfer.originalParts;
        if (transfer.request.digest && sameOrigin) {
            curl_easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC | CURLAUTH_DIGEST));
            curl_easy_setopt(easy, CURLOPT_USERNAME, transfer.request.digest->user.c_str());
            curl_easy_setopt(easy, CURLOPT_PASSWORD, transfer.request.digest->password.c_str());
            transfer.easyCarriesCredentials = true;
        }
    }

    void configureMethod(Transfer& transfer)
    {
        CURL* easy = transfer.easy;
        const auto& method = transfer.method;
        const bool head = method == "HEAD";
        // HTTPGET also turns off NOBODY and an upload.
        if (postsBody(transfer)) {
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            curl_easy_setopt(
                easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(transfer.body ? transfer.body->size() : 0));
        } else {
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(-1));
        }
        if (head)
            curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        const char* custom = nullptr;
        if (!head && method != "GET" && method != "POST")
            custom = method.c_str();
        else if (method == "GET" && transfer.body)
            custom = "GET";
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, custom);
    }

    // Whether the hop goes out with a body (of 0 bytes for a POST without one).
    static bool postsBody(const Transfer& transfer)
    {
        return transfer.method != "HEAD" && (transfer.body || transfer.method == "POST");
    }

    void configureHeaders(Transfer& transfer)
    {
        bool hasExpect = false;
        bool hasContentType = false;
        for (const auto& header : transfer.headers) {
            hasExpect = hasExpect || headerNameEquals(header.name, "Expect");
            hasContentType = hasContentType || headerNameEquals(header.name, "Content-Type");
            // libcurl drops "Name:" (it removes a header it would add); "Name;" sends it empty.
            const auto line = header.value.empty() ? header.name + ";" : header.name + ": " + header.value;
            transfer.headerList = curl_slist_append(transfer.headerList, line.c_str());
        }
        // libcurl asks for 100-continue only before a body.
        if (!hasExpect && postsBody(transfer))
            transfer.headerList = curl_slist_append(transfer.headerList, "Expect:");
        // libcurl types a POST as a form even when it carries no body at all.
        if (!hasContentType)
            transfer.headerList = curl_slist_append(transfer.headerList, "Content-Type:");
        curl_easy_setopt(transfer.easy, CURLOPT_HTTPHEADER, transfer.headerList);
    }

    void configureTLS(Transfer& transfer)
    {
        const auto& parts = transfer.parts;
        // The setting is asked first; the host is looked at only when it says yes.
        const bool trustAnything = parts && parts->scheme == "https" && allowInsecure_ && allowInsecure_()
            && Hosts::isLocal(parts->host);
        curl_easy_setopt(transfer.easy, CURLOPT_SSL_VERIFYPEER, trustAnything ? 0L : 1L);
        curl_easy_setopt(transfer.easy, CURLOPT_SSL_VERIFYHOST, trustAnything ? 0L : 2L);
    }

    static CURLcode onSSLContext(CURL* easy, void* sslContext, void* self)
    {
        auto* engine = static_cast<Engine*>(self);
        char* url = nullptr;
        curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url);
        const auto parts = url ? urlParts(url) : std::nullopt;
        offerClientCertificates(static_cast<SSL_CTX*>(sslContext), engine->certificates_,
            parts ? parts->host : std::string(),
            parts ? std::optional<int>(static_cast<int>(parts->port)) : std::nullopt);
        return CURLE_OK;
    }

    static std::chrono::milliseconds idleTimeout(const Transfer& transfer)
    {
        // No time-out is no choice the platform offers either: fall back to its minute.
        const double seconds = transfer.request.timeout > 0 ? transfer.request.timeout : 60;
        return std::chrono::milliseconds(std::max<long long>(1, static_cast<long long>(seconds * 1000)));
    }

    // Header lines arrive one at a time; a status line starts a new block (after 1xx responses
    // and between an authentication challenge and its answer).
    static std::size_t onHeader(char* buffer, std::size_t size, std::size_t count, void* pointer)
    {
        auto& transfer = *static_cast<Transfer*>(pointer);
        const std::string_view line(buffer, size * count);
        transfer.lastActivity = *transfer.roundStart;
        if (line.starts_with("HTTP/")) {
            transfer.sawStatusLine = true;
            transfer.blockHeaders.clear();
            transfer.blockHeaders.reserve(16);
            return line.size();
        }
        const auto text = trimmed(line);
        if (text.empty()) {
            long status = 0;
            curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
            if (status >= 200) {
                transfer.head = std::move(transfer.blockHeaders);
                transfer.blockHeaders.clear();
                transfer.data.clear();
                const auto& head = *transfer.head;
                const auto type = std::find_if(
                    head.begin(), head.end(), [](const Header& h) { return headerNameEquals(h.name, "Content-Type"); });
                transfer.eventStream = type != head.end() && startsWithASCIICaseless(type->value, "text/event-stream");
                if (transfer.eventStream)
                    transfer.parser = SSEParser();
                reserveBody(transfer);
            }
            return line.size();
        }
        if ((line.front() == ' ' || line.front() == '\t') && !transfer.blockHeaders.empty()) {
            transfer.blockHeaders.back().value += " " + std::string(text);
            return line.size();
        }
        const auto colon = text.find(':');
        if (colon == std::string_view::npos)
            return line.size();
        transfer.blockHeaders.push_back(
            { std::string(trimmed(text.substr(0, colon))), std::string(trimmed(text.substr(colon + 1))) });
        return line.size();
    }

    // A body of announced length that needs no decoding gets its room at once: growing the
    // buffer as it arrives would, for a moment, take twice its size.
    static void reserveBody(Transfer& transfer)
    {
        if (transfer.method == "HEAD")
            return;
        const auto& head = *transfer.head;
        const auto named = [&](std::string_view name) {
            return std::find_if(
                head.begin(), head.end(), [&](const Header& h) { return headerNameEquals(h.name, name); });
        };
        const auto length = named("Content-Length");
        if (length == head.end() || named("Content-Encoding") != head.end())
            return;
        std::size_t announced = 0;
        const auto& text = length->value;
        if (std::from_chars(text.data(), text.data() + text.size(), announced).ec != std::errc())
            return;
        transfer.data.reserve(
            std::min({ announced, transfer.bodyLimit, transfer.request.maxBodySize.value_or(announced) }));
    }

    // libcurl hands over the body as decoded, so the limit holds for what it inflated.
    static std::size_t onData(char* buffer, std::size_t size, std::size_t count, void* pointer)
    {
        auto& transfer = *static_cast<Transfer*>(pointer);
        const std::string_view chunk(buffer, size * count);
        transfer.lastActivity = *transfer.roundStart;
        // A reader's own cap on the request (a feed, say) takes nothing past it.
        if (const auto cap = transfer.request.maxBodySize;
            cap && chunk.size() > *cap - std::min(*cap, transfer.data.size())) {
            transfer.handlerError
                = std::make_exception_ptr(URLError(URLError::Code::dataLengthExceedsMaximum, transfer.url));
            return CURL_WRITEFUNC_ERROR;
        }
        const std::size_t room = transfer.bodyLimit - std::min(transfer.bodyLimit, transfer.data.size());
        const std::string_view kept = chunk.substr(0, room);
        transfer.data.append(kept);
        if (transfer.eventStream && !deliverEvents(transfer, kept))
            return CURL_WRITEFUNC_ERROR;
        if (kept.size() < chunk.size()) {
            // Ends the transfer with a write error; the send then throws ResponseTooLargeError.
            transfer.bodyTooLarge = true;
            return CURL_WRITEFUNC_ERROR;
        }
        return chunk.size();
    }

    // False when the event handler threw: the transfer then ends and the send throws that.
    static bool deliverEvents(Transfer& transfer, std::string_view bytes)
    {
        auto events = transfer.parser.feed(bytes);
        for (const SSEEvent& event : events)
            transfer.events.add(event);
        if (!transfer.onEvent)
            return true;
        try {
            for (const auto& event : events)
                transfer.onEvent(event);
        } catch (...) {
            transfer.handlerError = std::current_exception();
            return false;
        }
        return true;
    }

    static std::size_t onRead(char* buffer, std::size_t size, std::size_t count, void* pointer)
    {
        auto& transfer = *static_cast<Transfer*>(pointer);
        transfer.lastActivity = *transfer.roundStart;
        const std::string_view body = transfer.body ? std::string_view(*transfer.body) : std::string_view();
        const auto piece = body.substr(std::min(transfer.uploadOffset, body.size()), size * count);
        std::memcpy(buffer, piece.data(), piece.size());
        transfer.uploadOffset += piece.size();
        if (transfer.uploadOffset >= body.size() && !transfer.requestEnd)
            transfer.requestEnd = transfer.secondsSinceHopStart();
        return piece.size();
    }

    static int onSeek(void* pointer, curl_off_t offset, int origin)
    {
        auto& transfer = *static_cast<Transfer*>(pointer);
        if (origin != SEEK_SET || offset < 0)
            return CURL_SEEKFUNC_CANTSEEK;
        transfer.uploadOffset = static_cast<std::size_t>(offset);
        transfer.requestEnd.reset();
        return CURL_SEEKFUNC_OK;
    }

    void hopDone(Transfer& transfer, CURLcode result)
    {
        curl_multi_remove_handle(multi_, transfer.easy);
        if (transfer.handlerError) {
            fail(transfer, transfer.handlerError);
            return;
        }
        if (transfer.bodyTooLarge) {
            const std::size_t limit = transfer.bodyLimit;
            fail(transfer, std::make_exception_ptr(ResponseTooLargeError(response(transfer), limit)));
            return;
        }
        if (answeredWithoutHTTP(transfer, result)) {
            fail(transfer, std::make_exception_ptr(SendError::notHTTP()));
            return;
        }
        if (result != CURLE_OK) {
            fail(transfer, std::make_exception_ptr(failure(transfer, result)));
            return;
        }
        if (!transfer.head) {
            fail(transfer, std::make_exception_ptr(URLError(URLError::Code::badServerResponse, transfer.url)));
            return;
        }
        if (const auto next = redirectTarget(transfer)) {
            followRedirect(transfer, *next);
            return;
        }
        succeed(transfer);
    }

    // The server answered, but not with an HTTP status line (libcurl refuses HTTP/0.9).
    static bool answeredWithoutHTTP(const Transfer& transfer, CURLcode result)
    {
        if (transfer.sawStatusLine)
            return false;
        if (result == CURLE_OK || result == CURLE_WEIRD_SERVER_REPLY)
            return true;
        const auto& parts = transfer.parts;
        return result == CURLE_UNSUPPORTED_PROTOCOL && parts && isHTTPScheme(parts->scheme);
    }

    // Where the hop's response sends the request next, when the request's rules follow it.
    std::optional<std::string> redirectTarget(Transfer& transfer)
    {
        long status = 0;
        curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
        if (status != 301 && status != 302 && status != 303 && status != 307 && status != 308)
            return std::nullopt;
        if (!transfer.request.followRedirects || transfer.hops > transfer.request.maxRedirects)
            return std::nullopt;
        char* location = nullptr;
        curl_easy_getinfo(transfer.easy, CURLINFO_REDIRECT_URL, &location);
        if (location == nullptr)
            return std::nullopt;
        const std::string next(location);
        const auto parts = urlParts(next);
        // A redirect to any other scheme is handed back as the response.
        if (!parts || !isHTTPScheme(parts->scheme))
            return std::nullopt;
        return next;
    }

    void followRedirect(Transfer& transfer, const std::string& next)
    {
        long status = 0;
        curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
        transfer.earlierHopsSeconds += hopSeconds(transfer);

        const bool toGET = (status == 303 && transfer.method != "HEAD")
            || ((status == 301 || status == 302) && transfer.method == "POST");
        if (toGET) {
            transfer.method = "GET";
            transfer.body.reset();
            std::erase_if(transfer.headers, [](const Header& h) { return isBodyHeader(h.name); });
        }
        const auto& from = transfer.parts;
        const auto to = urlParts(next);
        // Credentials and other secrets never go to another origin, nor from https to http.
        if (!from || !to || from != to) {
            std::erase_if(transfer.headers, [&](const Header& h) { return transfer.request.isSecretHeader(h.name); });
        }
        transfer.url = next;
        transfer.parts = to;
        startHop(transfer);
    }

    double hopSeconds(Transfer& transfer)
    {
        curl_off_t total = 0;
        curl_easy_getinfo(transfer.easy, CURLINFO_TOTAL_TIME_T, &total);
        return static_cast<double>(total) / 1e6;
    }

    URLError failure(Transfer& transfer, CURLcode result)
    {
        using Code = URLError::Code;
        const auto& url = transfer.url;
        switch (result) {
        case CURLE_COULDNT_RESOLVE_HOST:
            return URLError(Code::cannotFindHost, url);
        case CURLE_COULDNT_CONNECT: {
            long osError = 0;
            curl_easy_getinfo(transfer.easy, CURLINFO_OS_ERRNO, &osError);
            if (osError == ENETUNREACH || osError == EHOSTUNREACH)
                return URLError(Code::notConnectedToInternet, url);
            return URLError(Code::cannotConnectToHost, url);
        }
        case CURLE_OPERATION_TIMEDOUT:
            return URLError(Code::timedOut, url);
        case CURLE_PEER_FAILED_VERIFICATION: {
            long verifyResult = 0;
            curl_easy_getinfo(transfer.easy, CURLINFO_SSL_VERIFYRESULT, &verifyResult);
            return URLError(URLError::certificateFailure(verifyResult), url);
        }
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_CACERT_BADFILE:
            return URLError(Code::secureConnectionFailed, url);
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CLIENTCERT:
            return URLError(Code::clientCertificateRejected, url);
        case CURLE_OUT_OF_MEMORY:
            // libcurl refuses a header line over its limit this way.
            if (!transfer.head)
                return URLError(Code::headersTooLarge, url);
            return URLError(Code::unknown, url, curl_easy_strerror(result));
        case CURLE_RECV_ERROR:
            // What libcurl found wrong with the answer itself, rather than with the connection,
            // it only says in words.
            if (std::strstr(transfer.errorBuffer, "chunked-encoding") != nullptr)
                return URLError(Code::badServerResponse, url);
            if (std::strstr(transfer.errorBuffer, "response headers") != nullptr)
                return URLError(Code::headersTooLarge, url);
            return URLError(Code::networkConnectionLost, url);
        case CURLE_SEND_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
            return URLError(Code::networkConnectionLost, url);
        case CURLE_WEIRD_SERVER_REPLY:
            return URLError(Code::badServerResponse, url);
        case CURLE_UNSUPPORTED_PROTOCOL:
            return URLError(Code::unsupportedURL, url);
        case CURLE_URL_MALFORMAT:
            return URLError(Code::badURL, url);
        case CURLE_BAD_CONTENT_ENCODING:
            return URLError(Code::cannotDecodeContentData, url);
        default:
            return URLError(Code::unknown, url,
                transfer.errorBuffer[0] != '\0' ? std::string(transfer.errorBuffer) : curl_easy_strerror(result));
        }
    }

    void cancelled(Transfer& transfer)
    {
        curl_multi_remove_handle(multi_, transfer.easy);
        // A stream is stopped by cancelling it: the caller gets what came until then.
        if (transfer.head && transfer.eventStream) {
            succeed(transfer);
            return;
        }
        fail(transfer, std::make_exception_ptr(CancellationError()));
    }

    void expireIdleTransfers()
    {
        const auto now = roundStart_;
        std::vector<Transfer*> expired;
        for (auto& [id, transfer] : transfers_) {
            if (now - transfer->lastActivity >= idleTimeout(*transfer)) [[unlikely]]
                expired.push_back(transfer.get());
        }
        for (Transfer* transfer : expired) {
            curl_multi_remove_handle(multi_, transfer->easy);
            fail(*transfer, std::make_exception_ptr(URLError(URLError::Code::timedOut, transfer->url)));
        }
    }

    int pollMilliseconds()
    {
        long curlWait = -1;
        curl_multi_timeout(multi_, &curlWait);
        auto wait = std::chrono::milliseconds(curlWait >= 0 ? std::min(curlWait, 1000L) : 1000L);
        const auto now = roundStart_;
        for (const auto& [id, transfer] : transfers_) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                transfer->lastActivity + idleTimeout(*transfer) - now);
            wait = std::min(wait, std::max(left + std::chrono::milliseconds(1), std::chrono::milliseconds(0)));
        }
        return static_cast<int>(wait.count());
    }

    void succeed(Transfer& transfer) { finish(transfer, { response(transfer), nullptr }); }

    void fail(Transfer& transfer, std::exception_ptr error) { finish(transfer, { std::nullopt, std::move(error) }); }

    // Each transfer completes here exactly once; its completion runs after it left the table.
    void finish(Transfer& transfer, Result&& result)
    {
        if (transfer.completed)
            return;
        transfer.completed = true;
        if (transfer.cancelHandler != 0)
            transfer.cancel.removeHandler(transfer.cancelHandler);
        auto owned = std::move(transfers_.at(transfer.id));
        transfers_.erase(transfer.id);
        if (owned->easy != nullptr) {
            giveBackEasy(owned->easy, owned->easyCarriesCredentials);
            owned->easy = nullptr;
        }
        // A completion that throws ends the process, whichever thread drives.
        [&]() noexcept { owned->completion(std::move(result)); }();
    }

    HTTPResponse response(Transfer& transfer)
    {
        CURL* easy = transfer.easy;
        if (transfer.eventStream) {
            for (SSEEvent& event : transfer.parser.finish())
                transfer.events.add(std::move(event));
        }
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        HTTPResponse response(static_cast<int>(status));
        response.headers = combinedHeaders(std::move(*transfer.head));
        // A server that announced far more than it sent leaves no reserved room in the response.
        if (transfer.data.capacity() > 2 * transfer.data.size() + 65536)
            transfer.data.shrink_to_fit();
        response.body = std::move(transfer.data);
        response.droppedEvents = transfer.events.dropped();
        response.events = transfer.events.take();
        char* url = nullptr;
        curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url);
        response.url = url ? std::string(url) : transfer.url;

        long version = 0;
        curl_easy_getinfo(easy, CURLINFO_HTTP_VERSION, &version);
        switch (version) {
        case CURL_HTTP_VERSION_1_0:
            response.httpVersion = "http/1.0";
            break;
        case CURL_HTTP_VERSION_1_1:
            response.httpVersion = "http/1.1";
            break;
        case CURL_HTTP_VERSION_2_0:
            response.httpVersion = "h2";
            break;
        case CURL_HTTP_VERSION_3:
            response.httpVersion = "h3";
            break;
        default:
            break;
        }
        curl_off_t downloaded = 0;
        curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &downloaded);
        if (downloaded > 0)
            response.transferredBytes = static_cast<std::int64_t>(downloaded);
        long headerSize = 0;
        curl_easy_getinfo(easy, CURLINFO_HEADER_SIZE, &headerSize);
        if (headerSize > 0)
            response.headerBytes = headerSize;
        char* address = nullptr;
        curl_easy_getinfo(easy, CURLINFO_PRIMARY_IP, &address);
        if (address != nullptr && *address != '\0')
            response.remoteAddress = std::string(address);
        response.timing = timing(transfer);
        response.redirects = std::max(0, transfer.hops - 1);
        return response;
    }

    // libcurl's moments are seconds from the start of the hop; a reused connection made none.
    Timing timing(Transfer& transfer)
    {
        CURL* easy = transfer.easy;
        const auto seconds = [&](CURLINFO info) {
            curl_off_t microseconds = 0;
            curl_easy_getinfo(easy, info, &microseconds);
            return static_cast<double>(microseconds) / 1e6;
        };
        const double lookup = seconds(CURLINFO_NAMELOOKUP_TIME_T);
        const double connect = seconds(CURLINFO_CONNECT_TIME_T);
        const double handshake = seconds(CURLINFO_APPCONNECT_TIME_T);
        const double pretransfer = seconds(CURLINFO_PRETRANSFER_TIME_T);
        const double firstByte = seconds(CURLINFO_STARTTRANSFER_TIME_T);
        double total = seconds(CURLINFO_TOTAL_TIME_T);
        if (total <= 0)
            total = transfer.secondsSinceHopStart();
        long connects = 0;
        curl_easy_getinfo(easy, CURLINFO_NUM_CONNECTS, &connects);
        const bool reused = connects == 0;

        Timing::Moments moments;
        if (!reused) {
            moments.dnsStart = 0;
            moments.dnsEnd = lookup;
            moments.connectStart = lookup;
            moments.connectEnd = handshake > 0 ? handshake : connect;
            if (handshake > 0) {
                moments.tlsStart = connect;
                moments.tlsEnd = handshake;
            }
        }
        if (pretransfer > 0) {
            moments.requestStart = pretransfer;
            moments.requestEnd = std::max(pretransfer, transfer.requestEnd.value_or(pretransfer));
        }
        if (firstByte > 0) {
            moments.responseStart = firstByte;
            moments.responseEnd = total;
        }
        return Timing::fromMoments(moments, transfer.earlierHopsSeconds + total, reused);
    }

    // One header per name (values of repeated names joined with ", "), sorted by lower-cased
    // name; the first spelling of a name is kept.
    static std::vector<Header> combinedHeaders(std::vector<Header> headers)
    {
        // In place: the first `done` headers are combined and sorted; each next one joins the
        // header of its name there or moves to where it belongs.
        const auto first = headers.begin();
        auto done = first;
        for (auto next = first; next != headers.end(); ++next) {
            const auto at = std::lower_bound(first, done, next->name,
                [](const Header& h, const std::string& name) { return nameLess(h.name, name); });
            if (at != done && headerNameEquals(at->name, next->name)) {
                at->value += ", ";
                at->value += next->value;
                continue;
            }
            if (done != next)
                *done = std::move(*next);
            std::rotate(at, done, done + 1);
            ++done;
        }
        headers.erase(done, headers.end());
        return headers;
    }

    const AllowInsecure allowInsecure_;
    const std::shared_ptr<ClientCertificateProvider> certificates_;
    const ResponseLimit responseLimit_;
    std::atomic<std::uint64_t> nextID_ { 1 };

    // Made before the transport thread starts and freed after it ended; in between only the
    // driving thread calls libcurl with them (curl_multi_wakeup excepted, which is safe from
    // any thread).
    CURLM* multi_ = nullptr;
    CURLSH* share_ = nullptr;
    // Driving thread only: the sends in flight.
    std::map<std::uint64_t, std::unique_ptr<Transfer>> transfers_;
    // Driving thread only: reset handles waiting for the next hop.
    static constexpr std::size_t maxIdleEasies = 32;
    std::vector<CURL*> idleEasies_;
    // Driving thread only: the commands being carried out.
    std::vector<Command> taken_;
    // Driving thread only: when the current round of curl_multi_perform began.
    SteadyClock::time_point roundStart_;
    // Driving thread only: the last URL parsed and its parts.
    std::string lastURL_;
    std::optional<URLParts> lastParts_;

    std::mutex queueMutex_;  // guards commands_, stopping_, driving_ and unfinished_
    std::condition_variable roleFree_;  // the transport thread waits here while it does not drive
    // Swaps its storage with taken_'s, so queueing and taking commands allocate nothing once warm.
    std::vector<Command> commands_;
    bool stopping_ = false;
    // One thread at a time drives the multi handle and owns transfers_ and idleEasies_: the
    // transport thread, or a caller blocked in send. Taking and giving back the role under
    // queueMutex_ orders one driver's work before the next one's.
    bool driving_ = false;
    std::thread::id driver_;  // the thread that holds the role while driving_ is set
    bool unfinished_ = false;  // the last driver left transfers in flight

    // The transport thread: runs run() from construction until stop().
    std::thread thread_;
};

HTTPClient::HTTPClient(
    AllowInsecure allowInsecure, std::shared_ptr<ClientCertificateProvider> certificates, ResponseLimit responseLimit)
    : engine_(std::make_shared<Engine>(std::move(allowInsecure), std::move(certificates), std::move(responseLimit)))
{
}

HTTPClient::~HTTPClient() { engine_->stop(); }

HTTPResponse HTTPClient::send(const PreparedRequest& request, const EventHandler& onEvent, const CancelToken& cancel)
{
    Result result = engine_->send(request, onEvent, cancel);
    if (result.error)
        std::rethrow_exception(result.error);
    return std::move(*result.response);
}

void HTTPClient::start(PreparedRequest request, EventHandler onEvent, CancelToken cancel, Completion completion)
{
    engine_->start(std::move(request), std::move(onEvent), std::move(cancel), std::move(completion));
}

void HTTPClient::clearCookies() { engine_->clearCookies(); }

}  // namespace vellumbry
