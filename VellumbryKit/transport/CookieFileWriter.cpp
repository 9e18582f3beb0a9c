/*
 * Passes cookie lists from calling threads to one background thread through a single slot, where
 * newer work replaces what was not yet taken. run empties the slot under the lock and does the
 * work unlocked, then signals the condition variable that flush also waits on.
 */
#include "transport/CookieFileWriter.h"

#include "base/AtomicFile.h"
#include "transport/CookieFile.h"

#include <ctime>

namespace vellumbry {

namespace {

constexpr std::size_t largestFile = std::size_t { 16 } * 1024 * 1024;

std::int64_t secondsNow()
{
    return static_cast<std::int64_t>(std::time(nullptr));
}

} // namespace

CookieFileWriter::CookieFileWriter(std::filesystem::path file, Failure failed)
    : file_(std::move(file))
    , failed_(std::move(failed))
    , thread_([this] { run(); })
{
}

CookieFileWriter::~CookieFileWriter()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    // run returns only once the slot is empty, so joining here lets the last work finish while the
    // members it uses still exist.
    thread_.join();
}

std::vector<std::string> CookieFileWriter::keptLines(std::int64_t now) const
{
    const FileRead read = readRegularFile(file_, largestFile, true);
    if (!read.contents)
        return {};
    return CookieFile::keptLines(*read.contents, now);
}

void CookieFileWriter::keep(std::vector<std::string> listed)
{
    {
        const std::lock_guard lock(mutex_);
        pending_ = Work { std::move(listed) };
    }
    changed_.notify_all();
}

void CookieFileWriter::forget()
{
    {
        const std::lock_guard lock(mutex_);
        pending_ = Work { std::nullopt };
    }
    changed_.notify_all();
}

void CookieFileWriter::flush()
{
    std::unique_lock lock(mutex_);
    ++hurrying_;
    changed_.notify_all();
    // An empty slot is not enough: run empties it before the disk work starts, and doing_ covers
    // that stretch.
    changed_.wait(lock, [this] { return !pending_ && !doing_; });
    --hurrying_;
}

void CookieFileWriter::run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return pending_ || stopping_; });
        if (!pending_)
            return;
        // Cookies that come within a second of the last write wait for that second to pass,
        // and whatever came meanwhile goes with them; a removal goes at once.
        const auto due = lastWrite_ + std::chrono::seconds(1);
        // Loops because every notify wakes it. After a write at 10.0 s, a list from 10.3 s waits
        // until 11.0 s; one from 10.6 s replaces it without moving that time.
        while (pending_ && pending_->listed && hurrying_ == 0 && !stopping_ && std::chrono::steady_clock::now() < due)
            changed_.wait_until(lock, due);
        if (!pending_)
            continue;
        const Work work = std::move(*pending_);
        pending_.reset();
        // Set under the same lock that emptied the slot, or flush could return before the work is
        // done.
        doing_ = true;
        lock.unlock();
        if (work.listed)
            write(*work.listed);
        else
            remove();
        lock.lock();
        doing_ = false;
        changed_.notify_all();
    }
}

void CookieFileWriter::write(const std::vector<std::string>& listed)
{
    std::string text = CookieFile::text(listed, secondsNow());
    if (written_ == text)
        return;
    try {
        std::filesystem::create_directories(file_.parent_path());
        writeFileAtomically(file_, text, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        // Reached only after a successful write, so after a failure the same text is tried again
        // when next handed over.
        written_ = std::move(text);
        lastWrite_ = std::chrono::steady_clock::now();
    } catch (const std::exception& error) {
        if (failed_)
            failed_(error.what());
    }
}

void CookieFileWriter::remove()
{
    // Without this, the same cookies handed over after a removal would count as already written.
    written_.reset();
    std::error_code error;
    std::filesystem::remove(file_, error);
    if (error && failed_)
        failed_(error.message());
}

} // namespace vellumbry
