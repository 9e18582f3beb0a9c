#include "transport/HTTPClient.h"

#include "transport/CookieFileWriter.h"
#include "transport/HTTPTransfer.h"
#include "transport/Redirects.h"
#include "transport/ResponseTooLargeError.h"
#include "transport/ResultAssembly.h"
#include "transport/TransferSetup.h"
#include "transport/URLError.h"

#include <curl/curl.h>

#include <atomic>
#include <condition_variable>
#include <ctime>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <variant>
#include <vector>

namespace vellumbry {

namespace {

using SteadyClock = HTTPTransfer::Clock;

void ensureCurlInitialized()
{
    // curl_global_init is not thread-safe and must run before any other libcurl call.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The share handle in which every transfer keeps its cookies, in memory.
CURLSH* cookieShare()
{
    ensureCurlInitialized();
    CURLSH* share = curl_share_init();
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    return share;
}

} // namespace

// The queue of commands and the loop that drives libcurl's multi handle. The loop starts each
// hop, notices its end, and hands every other job of a send to the unit that owns it:
// TransferSetup sets up a hop's easy handle, ResponseReading takes the answer as it arrives,
// Redirects decides whether another hop follows and with what, ResultAssembly makes the
// response or the error the caller gets, and CookieFileWriter keeps the cookie file on a thread
// of its own.
//
// Threads. One thread at a time holds the driving role: the transport thread, or a caller blocked
// in send while no other thread drives. The holder alone calls libcurl with the multi, share and
// easy handles (curl_multi_wakeup excepted, which is safe from any thread), and it alone touches
// the state marked "driving thread" below and every transfer (HTTPTransfer) from the moment it is
// queued; so the units above all run on it, their libcurl callbacks inside curl_multi_perform.
// The role is taken and given back under queueMutex_, which orders one holder's work before the
// next one's. Every other thread only queues commands under queueMutex_ and wakes the holder, or
// leaves the role to the transport thread; a blocked send waits for its result in an Outcome.
class HTTPClient::Engine : public std::enable_shared_from_this<Engine> {
public:
    Engine(AllowInsecure allowInsecure, std::shared_ptr<ClientCertificateProvider> certificates,
        ResponseLimit responseLimit, CookieKeeping cookies)
        : responseLimit_(std::move(responseLimit))
        , cookieWriter_(cookies.file.empty()
                  ? nullptr
                  : std::make_unique<CookieFileWriter>(std::move(cookies.file), std::move(cookies.failed)))
        , share_(cookieShare())
        , multi_(curl_multi_init())
        , setup_(std::move(allowInsecure), std::move(certificates), share_)
    {
        thread_ = std::thread([this] { run(); });
        // The first command, so the kept cookies are in before any send; read by whichever
        // thread drives, not by the one making the client.
        if (cookieWriter_)
            enqueue(LoadCookiesCommand {});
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

    void start(PreparedRequest request, EventHandler onEvent, CancelToken cancel, Completion completion,
        Progress progress)
    {
        auto transfer = makeTransfer(std::move(request), std::move(onEvent), std::move(cancel), std::move(completion));
        transfer->onProgress = std::move(progress);
        enqueue(StartCommand { std::move(transfer) });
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

    // Returns once the cookies are gone, from memory and from the file.
    void clearCookies()
    {
        std::promise<void> done;
        if (enqueue(ClearCookiesCommand { &done }) != Queued::refused)
            done.get_future().wait();
        if (cookieWriter_)
            cookieWriter_->flush();
    }

private:
    struct StartCommand {
        std::unique_ptr<HTTPTransfer> transfer;
    };
    struct CancelCommand {
        std::uint64_t id;
    };
    struct ClearCookiesCommand {
        std::promise<void>* done;
    };
    struct LoadCookiesCommand { };
    using Command = std::variant<StartCommand, CancelCommand, ClearCookiesCommand, LoadCookiesCommand>;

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
        std::mutex mutex_; // guards result_
        std::condition_variable set_; // signalled when result_ is set
        std::optional<Result> result_;
        std::atomic<bool> done_ { false }; // result_ is set; read without the lock
    };

    std::unique_ptr<HTTPTransfer> makeTransfer(
        PreparedRequest request, EventHandler onEvent, CancelToken cancel, Completion completion)
    {
        auto transfer = std::make_unique<HTTPTransfer>();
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
        refused, // the engine stopped: a start was completed at once with CancellationError
        taken, // the driving thread takes it
        toLead, // the caller took the free driving role and must drive now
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
                roleFree_.wait(lock, [this] { return !driving_ && (stopping_ || unfinished_ || !commands_.empty()); });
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
                HTTPTransfer* transfer = nullptr;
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
    // A handle keeps the options every hop shares, set when it is made; TransferSetup::configure
    // sets all the others on every hop.
    CURL* takeEasy()
    {
        if (idleEasies_.empty()) {
            CURL* easy = curl_easy_init();
            setup_.prepare(easy);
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
        if (carriesCredentials)
            setup_.renew(easy);
        else
            TransferSetup::detach(easy);
        idleEasies_.push_back(easy);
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
            CURL* easy = cookieHandle();
            curl_easy_setopt(easy, CURLOPT_COOKIELIST, "ALL");
            curl_easy_cleanup(easy);
            if (cookieWriter_)
                cookieWriter_->forget();
            clear->done->set_value();
            return;
        }
        if (std::holds_alternative<LoadCookiesCommand>(command))
            loadKeptCookies();
    }

    // A handle that only reaches the shared cookies.
    CURL* cookieHandle()
    {
        CURL* easy = curl_easy_init();
        curl_easy_setopt(easy, CURLOPT_SHARE, share_);
        curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
        return easy;
    }

    static std::int64_t secondsNow() { return static_cast<std::int64_t>(std::time(nullptr)); }

    // The cookies of earlier launches that have not expired, before any send. A file that cannot
    // be read keeps nothing from before; the next response that sets a cookie writes it anew.
    void loadKeptCookies()
    {
        CURL* easy = cookieHandle();
        for (const std::string& line : cookieWriter_->keptLines(secondsNow()))
            curl_easy_setopt(easy, CURLOPT_COOKIELIST, line.c_str());
        curl_easy_cleanup(easy);
        // What expired or ended with its session leaves the file as well.
        keepCookies();
    }

    // Hands the cookies held now to the writer, which writes the file on its own thread.
    void keepCookies()
    {
        if (!cookieWriter_)
            return;
        CURL* easy = cookieHandle();
        curl_slist* list = nullptr;
        curl_easy_getinfo(easy, CURLINFO_COOKIELIST, &list);
        std::vector<std::string> listed;
        for (const curl_slist* item = list; item != nullptr; item = item->next)
            listed.emplace_back(item->data);
        curl_slist_free_all(list);
        curl_easy_cleanup(easy);
        cookieWriter_->keep(std::move(listed));
    }

    void begin(HTTPTransfer& transfer)
    {
        if (auto invalid = TransferSetup::invalidHeader(transfer.request)) {
            fail(transfer, std::make_exception_ptr(std::move(*invalid)));
            return;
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

    void startHop(HTTPTransfer& transfer)
    {
        transfer.beginHop();
        if (transfer.easy == nullptr)
            transfer.easy = takeEasy();
        setup_.configure(transfer);
        transfer.hopStart = SteadyClock::now();
        transfer.lastActivity = transfer.hopStart;
        curl_multi_add_handle(multi_, transfer.easy);
    }

    void hopDone(HTTPTransfer& transfer, CURLcode result)
    {
        curl_multi_remove_handle(multi_, transfer.easy);
        if (transfer.handlerError) {
            fail(transfer, transfer.handlerError);
            return;
        }
        if (transfer.bodyTooLarge) {
            const std::size_t limit = transfer.bodyLimit;
            fail(transfer, std::make_exception_ptr(ResponseTooLargeError(ResultAssembly::response(transfer), limit)));
            return;
        }
        if (ResultAssembly::answeredWithoutHTTP(transfer, result)) {
            fail(transfer, std::make_exception_ptr(SendError::notHTTP()));
            return;
        }
        if (result != CURLE_OK) {
            fail(transfer, std::make_exception_ptr(ResultAssembly::failure(transfer, result)));
            return;
        }
        if (!transfer.head) {
            fail(transfer, std::make_exception_ptr(URLError(URLError::Code::badServerResponse, transfer.url)));
            return;
        }
        if (const auto next = Redirects::target(transfer)) {
            Redirects::follow(transfer, *next);
            startHop(transfer);
            return;
        }
        succeed(transfer);
    }

    void cancelled(HTTPTransfer& transfer)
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
        std::vector<HTTPTransfer*> expired;
        for (auto& [id, transfer] : transfers_) {
            if (now - transfer->lastActivity >= transfer->idleTimeout()) [[unlikely]]
                expired.push_back(transfer.get());
        }
        for (HTTPTransfer* transfer : expired) {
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
                transfer->lastActivity + transfer->idleTimeout() - now);
            wait = std::min(wait, std::max(left + std::chrono::milliseconds(1), std::chrono::milliseconds(0)));
        }
        return static_cast<int>(wait.count());
    }

    void succeed(HTTPTransfer& transfer) { finish(transfer, { ResultAssembly::response(transfer), nullptr }); }

    void fail(HTTPTransfer& transfer, std::exception_ptr error)
    {
        finish(transfer, { std::nullopt, std::move(error) });
    }

    // Each transfer completes here exactly once; its completion runs after it left the table.
    void finish(HTTPTransfer& transfer, Result&& result)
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
        if (owned->receivedCookies)
            keepCookies();
        // A completion that throws ends the process, whichever thread drives.
        [&]() noexcept { owned->completion(std::move(result)); }();
    }

    const ResponseLimit responseLimit_;
    // Writes the cookie file off every thread that drives; none without a file. Made before the
    // transport thread starts and freed after every driver let go.
    const std::unique_ptr<CookieFileWriter> cookieWriter_;
    std::atomic<std::uint64_t> nextID_ { 1 };

    // Made before the transport thread starts and freed after it ended; in between only the
    // driving thread calls libcurl with them.
    CURLSH* share_ = nullptr;
    CURLM* multi_ = nullptr;
    const TransferSetup setup_;

    // Driving thread: the sends in flight.
    std::map<std::uint64_t, std::unique_ptr<HTTPTransfer>> transfers_;
    // Driving thread: reset handles waiting for the next hop.
    static constexpr std::size_t maxIdleEasies = 32;
    std::vector<CURL*> idleEasies_;
    // Driving thread: the commands being carried out.
    std::vector<Command> taken_;
    // Driving thread: when the current round of curl_multi_perform began.
    SteadyClock::time_point roundStart_;
    // Driving thread: the last URL parsed and its parts.
    std::string lastURL_;
    std::optional<URLParts> lastParts_;

    std::mutex queueMutex_; // guards commands_, stopping_, driving_, driver_ and unfinished_
    std::condition_variable roleFree_; // the transport thread waits here while it does not drive
    // Swaps its storage with taken_'s, so queueing and taking commands allocate nothing once warm.
    std::vector<Command> commands_;
    bool stopping_ = false;
    bool driving_ = false; // a thread holds the driving role
    std::thread::id driver_; // the thread that holds the role while driving_ is set
    bool unfinished_ = false; // the last driver left transfers in flight

    // The transport thread: runs run() from construction until stop().
    std::thread thread_;
};

HTTPClient::HTTPClient(AllowInsecure allowInsecure, std::shared_ptr<ClientCertificateProvider> certificates,
    ResponseLimit responseLimit, CookieKeeping cookies)
    : engine_(std::make_shared<Engine>(
          std::move(allowInsecure), std::move(certificates), std::move(responseLimit), std::move(cookies)))
{
}

HTTPClient::~HTTPClient()
{
    engine_->stop();
}

HTTPResponse HTTPClient::send(const PreparedRequest& request, const EventHandler& onEvent, const CancelToken& cancel)
{
    Result result = engine_->send(request, onEvent, cancel);
    if (result.error)
        std::rethrow_exception(result.error);
    return std::move(*result.response);
}

void HTTPClient::start(
    PreparedRequest request, EventHandler onEvent, CancelToken cancel, Completion completion, Progress progress)
{
    engine_->start(
        std::move(request), std::move(onEvent), std::move(cancel), std::move(completion), std::move(progress));
}

void HTTPClient::clearCookies()
{
    engine_->clearCookies();
}

} // namespace vellumbry
