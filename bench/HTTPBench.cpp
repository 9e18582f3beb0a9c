// Sequential GETs of a small body from a server on 127.0.0.1 over kept-alive connections:
// HTTPClient (queue, transport thread, redirect and event handling, response building) next to
// a bare libcurl easy handle doing curl_easy_perform. Target: ours/libcurl at most 1.10.
// Wall time is noisy on a shared machine; processor time per send is printed beside it.

#include "transport/HTTPClient.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Answers every request on a connection with the same small JSON body, until it is destroyed.
class KeepAliveServer {
public:
    KeepAliveServer()
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 16);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        accepter_ = std::thread([this] { acceptLoop(); });
    }

    ~KeepAliveServer()
    {
        ::shutdown(listener_, SHUT_RDWR);
        accepter_.join();
        ::close(listener_);
        {
            const std::lock_guard lock(mutex_);
            for (const int socket : sockets_)
                ::shutdown(socket, SHUT_RDWR);
        }
        for (auto& thread : threads_)
            thread.join();
    }

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/items"; }

private:
    void acceptLoop()
    {
        for (;;) {
            const int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (socket < 0)
                return;
            const std::lock_guard lock(mutex_);
            sockets_.push_back(socket);
            threads_.emplace_back([socket] { serve(socket); });
        }
    }

    static void serve(int socket)
    {
        static const std::string body = R"({"items":[{"id":1,"name":"one"},{"id":2,"name":"two"}],"next":null})";
        static const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
            + std::to_string(body.size()) + "\r\n\r\n" + body;
        std::string buffer;
        char chunk[8192];
        for (;;) {
            const ssize_t count = ::recv(socket, chunk, sizeof chunk, 0);
            if (count <= 0)
                break;
            buffer.append(chunk, static_cast<std::size_t>(count));
            for (auto end = buffer.find("\r\n\r\n"); end != std::string::npos; end = buffer.find("\r\n\r\n")) {
                buffer.erase(0, end + 4);
                ::send(socket, answer.data(), answer.size(), MSG_NOSIGNAL);
            }
        }
        ::close(socket);
    }

    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::thread accepter_;  // accepts until the listener is shut down
    std::mutex mutex_;  // guards sockets_ and threads_
    std::vector<int> sockets_;
    std::vector<std::thread> threads_;  // one per connection
};

std::size_t discard(char*, std::size_t size, std::size_t count, void* sink)
{
    static_cast<std::string*>(sink)->append(size * count, '\0');
    return size * count;
}

// Our process's processor time, every thread counted (the server's too, which both sides share).
double processSeconds()
{
    timespec now {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void HTTPGetVersusLibcurl(benchmark::State& state)
{
    KeepAliveServer server;
    vellumbry::HTTPClient client;
    vellumbry::PreparedRequest request;
    request.method = "GET";
    request.url = server.url();
    request.headers = { { "Accept", "application/json" } };

    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURL* easy = curl_easy_init();
    std::string sink;
    curl_slist* headers = curl_slist_append(nullptr, "Accept: application/json");
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discard);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &sink);

    // Both open their connection before timing starts.
    client.send(request);
    curl_easy_perform(easy);

    // Each side sends a run of requests in turn. Runs of one interleave the two as an app
    // alternating sends would; longer runs keep work our transport thread does after a send out
    // of libcurl's processor time.
    const auto run = static_cast<int>(state.range(0));
    double ours = 0;
    double peer = 0;
    double oursCPU = 0;
    double peerCPU = 0;
    for (auto _ : state) {
        const double cpuStart = processSeconds();
        const auto start = Clock::now();
        for (int i = 0; i < run; ++i) {
            const auto response = client.send(request);
            benchmark::DoNotOptimize(response.body.data());
        }
        const auto middle = Clock::now();
        const double cpuMiddle = processSeconds();
        const auto peerStart = Clock::now();
        for (int i = 0; i < run; ++i) {
            sink.clear();
            curl_easy_perform(easy);
        }
        const auto end = Clock::now();
        const double cpuEnd = processSeconds();
        ours += std::chrono::duration<double>(middle - start).count();
        peer += std::chrono::duration<double>(end - peerStart).count();
        oursCPU += cpuMiddle - cpuStart;
        peerCPU += cpuEnd - cpuMiddle;
        state.SetIterationTime(std::chrono::duration<double>(middle - start).count());
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
    const double sends = static_cast<double>(state.iterations()) * run;
    state.counters["ours_us"] = ours / sends * 1e6;
    state.counters["libcurl_us"] = peer / sends * 1e6;
    state.counters["ours/libcurl"] = ours / peer;  // the target is at most 1.10
    state.counters["ours_cpu_us"] = oursCPU / sends * 1e6;
    state.counters["libcurl_cpu_us"] = peerCPU / sends * 1e6;
    state.counters["cpu_ours/libcurl"] = oursCPU / peerCPU;
}
BENCHMARK(HTTPGetVersusLibcurl)->Arg(1)->Arg(50)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2);

}  // namespace
