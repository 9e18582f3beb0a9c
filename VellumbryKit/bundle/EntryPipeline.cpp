#include "bundle/EntryPipeline.h"

#include "bundle/BundlePacker.h"
#include "bundle/BundleText.h"
#include "bundle/FolderFiles.h"

#include <algorithm>
#include <fcntl.h>
#include <stdexcept>

namespace vellumbry {

EntryPipeline::EntryPipeline(std::filesystem::path folder, std::vector<MCPBFile> files, unsigned threads,
    std::uint64_t byteBudget, std::uint64_t streamFrom, std::stop_token cancel)
    : folder_(std::move(folder))
    , root_(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    , rootError_(root_.valid() ? 0 : errno)
    , files_(std::move(files))
    , window_(2 * std::max(threads, 1u))
    , byteBudget_(byteBudget)
    , streamFrom_(streamFrom)
    , slots_(files_.size())
    , stop_(std::move(cancel))
{
    wake_.emplace(stop_, Wake { this });
    const std::size_t count = std::min<std::size_t>(std::max(threads, 1u), files_.size());
    workers_.reserve(count);
    try {
        for (std::size_t index = 0; index < count; ++index)
            workers_.emplace_back([this] { work(); });
    } catch (...) {
        stop();  // a thread that could not start: the ones that did must not outlive us
        throw;
    }
}

EntryPipeline::~EntryPipeline()
{
    stop();
}

void EntryPipeline::Wake::operator()() const
{
    const std::lock_guard lock(pipeline->mutex_);
    pipeline->changed_.notify_all();
}

void EntryPipeline::stop()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& worker : workers_)
        worker.join();
}

unsigned EntryPipeline::defaultThreads()
{
    return std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
}

// The next file may start when it is close enough to the writer and its bytes fit the budget.
// The file the writer waits for always fits: then nothing else is in flight.
bool EntryPipeline::mayClaim() const
{
    if (claimed_ >= files_.size() || claimed_ >= taken_ + window_)
        return false;
    return bytesInFlight_ == 0 || bytesInFlight_ + bytesHeld(claimed_) <= byteBudget_;
}

// What a file holds in memory while it waits for the writer: a streamed file only its descriptor.
std::uint64_t EntryPipeline::bytesHeld(std::size_t index) const
{
    const auto size = static_cast<std::uint64_t>(std::max<std::int64_t>(files_[index].size, 0));
    return size >= streamFrom_ ? 0 : size;
}

ZipWriter::Entry EntryPipeline::prepare(std::size_t index) const
{
    const std::string& relative = files_[index].path;
    if (!root_.valid())
        MCPBFolderFiles::failUnreadable(relative, rootError_);
    if (static_cast<std::uint64_t>(std::max<std::int64_t>(files_[index].size, 0)) >= streamFrom_) {
        const auto file
            = std::make_shared<const MCPBOpenFile>(MCPBFolderFiles::openBeneathForReading(root_.get(), relative));
        const auto read = [file, stop = stop_](char* buffer, std::size_t capacity, std::uint64_t offset) {
            if (stop.stop_requested())
                throw MCPBPackCancelled();
            return file->read(buffer, capacity, offset);
        };
        return ZipWriter::prepareStreamed(relative, file->size, read, file->mode);
    }
    MCPBFolderFile file = MCPBFolderFiles::readBeneath(root_.get(), relative);
    // The walk looked inside: a key put in since must not slip in with the certificates.
    if (relative.ends_with(".pem") && MCPBPacker::keyFileReason(file.bytes))
        throw MCPBPackError("“" + BundleText::displayable(relative)
            + "” changed while the bundle was being made (it holds a private key now). Check the folder and export "
              "again.");
    return ZipWriter::prepare(relative, std::move(file.bytes), file.mode);
}

void EntryPipeline::work()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock,
            [this] { return stopping_ || stop_.stop_requested() || claimed_ >= files_.size() || mayClaim(); });
        if (stopping_ || stop_.stop_requested() || claimed_ >= files_.size())
            return;
        const std::size_t index = claimed_++;
        bytesInFlight_ += bytesHeld(index);
        lock.unlock();

        Slot result;
        try {
            result = prepare(index);
        } catch (...) {
            result = std::current_exception();  // the writer reports it when it reaches this file
        }

        lock.lock();
        slots_[index] = std::move(result);
        changed_.notify_all();
    }
}

ZipWriter::Entry EntryPipeline::next()
{
    std::unique_lock lock(mutex_);
    if (taken_ >= files_.size())
        throw std::out_of_range("EntryPipeline::next past the last file");
    changed_.wait(lock, [this] { return stop_.stop_requested() || slots_[taken_].index() != 0; });
    if (stop_.stop_requested())
        throw MCPBPackCancelled();
    Slot slot = std::move(slots_[taken_]);
    slots_[taken_] = std::monostate {};
    bytesInFlight_ -= bytesHeld(taken_);
    ++taken_;
    lock.unlock();
    changed_.notify_all();
    if (auto* failure = std::get_if<std::exception_ptr>(&slot))
        std::rethrow_exception(*failure);
    return std::move(std::get<ZipWriter::Entry>(slot));
}

}  // namespace vellumbry
