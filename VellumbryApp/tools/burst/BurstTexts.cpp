/*
 * Words the burst sheet's question, results and spoken summary from plain numbers and the prepared
 * request. headline(), status() and noAnswer() serve both the results panel and spoken(), so a
 * change of wording shows up in both; hostWarning() ends the confirmation message.
 */
#include "tools/burst/BurstTexts.h"

#include "tools/WebURL.h"
#include "transport/HTTPResponse.h"
#include "transport/Hosts.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vellumbry::app {

namespace {

// A slider's value as a whole number, NaN and infinities included, before the burst's clamp.
std::int64_t truncated(double value)
{
    // Tested first because std::clamp lets a NaN through, and converting it to an integer is
    // undefined.
    if (std::isnan(value))
        return 0;
    // The fraction is dropped, 49.9 giving 49, and infinities end at the limits. 1e15 is exact in
    // a double and fits std::int64_t, which keeps the cast defined.
    return static_cast<std::int64_t>(std::clamp(std::trunc(value), -1e15, 1e15));
}

} // namespace

Burst::Bounds BurstTexts::clamped(double count, double concurrency)
{
    return Burst::clamped(truncated(count), truncated(concurrency));
}

std::string BurstTexts::confirmTitle(int count, const std::string& url)
{
    return fmt::format("Send {} requests to {}?", count, Burst::hostLabel(url));
}

std::string BurstTexts::confirmMessage(const std::string& method, const std::string& url, int concurrency)
{
    return fmt::format("{} {}, {} at a time. {}", method, WebURL::absoluteText(url), concurrency, hostWarning(url));
}

std::string BurstTexts::hostWarning(const std::string& url)
{
    const std::string host = WebURL::host(url);
    if (Hosts::isLoopback(host) || Hosts::isPrivate(host))
        return "This is a server on this computer or your network.";
    return Burst::hostLabel(url)
        + " is on the internet. Only go on if it\u2019s your server or you have permission to test it.";
}

std::string BurstTexts::sendButton(int count)
{
    return fmt::format("Send {} Requests", count);
}

std::string BurstTexts::headline(const BurstSummary& summary)
{
    return fmt::format("{} of {} requests, {} at a time{}", summary.sentCount(), summary.requested, summary.concurrency,
        summary.cancelled ? " (cancelled)" : "");
}

std::string BurstTexts::rate(const BurstSummary& summary)
{
    const std::optional<double> perSecond = summary.requestsPerSecond();
    // Without a rate the text is empty, which the results panel takes as the sign to hide its
    // line.
    if (!perSecond)
        return {};
    return fmt::format("{:.1f} requests a second over {:.2f} s", *perSecond, summary.elapsed);
}

std::string BurstTexts::spoken(const BurstSummary& summary)
{
    std::string sentence = "Quick Load Burst: " + headline(summary) + ".";
    // With no median both figures are left out, and the sentence goes straight from the headline
    // to the counts.
    if (summary.median())
        sentence += " Median " + Burst::durationText(summary.median()) + ", 95th percentile "
            + Burst::durationText(summary.percentile95()) + ".";
    for (const auto& [code, count] : summary.statusCounts())
        sentence += fmt::format(" {}: {}.", status(code), count);
    for (const auto& [error, count] : summary.errorCounts())
        sentence += fmt::format(" {}: {}.", noAnswer(error), count);
    return sentence;
}

std::string BurstTexts::status(int code)
{
    return fmt::format("{} {}", code, HTTPResponse::statusTextFor(code));
}

std::string BurstTexts::noAnswer(const std::string& message)
{
    return "No answer: " + message;
}

} // namespace vellumbry::app
