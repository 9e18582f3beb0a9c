#pragma once

#include "tools/LoadBurst.h"

#include <string>

namespace vellumbry::app {

// The sentences of the Quick Load Burst sheet, worked out from its numbers and the prepared
// request. Pure functions: the sheet shows them as they come.
namespace BurstTexts {

// The effective request count and concurrency of the sheet's two sliders: whole numbers within
// the limits the burst itself applies, so that what the sheet says is what it sends.
Burst::Bounds clamped(double count, double concurrency);

// "Send 50 requests to api.example.com:8080?"
std::string confirmTitle(int count, const std::string& url);
// The method and absolute URL, the concurrency, and whose server it is: this computer or the
// local network, or a named host on the internet.
std::string confirmMessage(const std::string& method, const std::string& url, int concurrency);
// Only loopback and private hosts count as this computer or the local network; every other
// host gets the internet warning.
std::string hostWarning(const std::string& url);
// "Send 50 Requests"
std::string sendButton(int count);

// "48 of 50 requests, 5 at a time", with " (cancelled)" for a cancelled run.
std::string headline(const BurstSummary& summary);
// What screen readers are told when a burst ends: "Quick Load Burst: 50 of 50 requests, 5 at a
// time. Median 3 ms, 95th percentile 8 ms. 200 OK: 50."
std::string spoken(const BurstSummary& summary);
// "123.4 requests a second over 0.41 s"; empty when the summary has no rate.
std::string rate(const BurstSummary& summary);
// "200 OK"
std::string status(int code);
// "No answer: <message>"
std::string noAnswer(const std::string& message);

} // namespace BurstTexts

} // namespace vellumbry::app
