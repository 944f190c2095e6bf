// A small HTTP/1.1 server on 127.0.0.1 (a free port) for the tests and
// benchmarks of 打开网址: a thread for each connection, as a site answers
// several requests at once; every answer closes its connection. It serves
// the pages given to it and hands any other request to its owner. Stopped,
// and its threads joined, by Stop or when it goes out of scope; no traffic
// leaves the machine.
#pragma once

#include <windows.h>
#include <winsock2.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace tesmora::testing {

class LocalHttpServer {
  public:
    // Answers a request that no page given to Add matches (path as in the
    // request line); without one, such a request gets a 404.
    using Fallback =
        std::function<void(SOCKET c, const std::string& path, const std::string& request)>;

    explicit LocalHttpServer(Fallback fallback = {}) : fallback_(std::move(fallback)) {
        WSADATA wsa;
        WSAStartup(MAKEWORD(2, 2), &wsa);
        listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        listen(listener_, 64);
        int len = sizeof addr;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        stopping_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        thread_ = std::thread([this] { Serve(); });
    }
    ~LocalHttpServer() {
        Stop();
        CloseHandle(stopping_);
        WSACleanup();
    }
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    // Stops accepting and waits for every connection's thread: the owner
    // first releases what its own answers wait for.
    void Stop() {
        if (stopped_) return;
        stopped_ = true;
        stop_ = true;
        SetEvent(stopping_);
        closesocket(listener_);
        thread_.join();
        for (std::thread& t : connections_) t.join();
        connections_.clear();
    }
    bool Stopping() const { return stop_; }
    // Waits ms, or less when the server stops meanwhile.
    void Pause(DWORD ms) const { WaitForSingleObject(stopping_, ms); }

    int Port() const { return port_; }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_); }

    // A page at path (as in the request line): its headers, each ending in
    // CR LF, and body, sent after a pause of delayMs.
    void Add(const std::string& path, const std::string& headers, std::string body,
             DWORD delayMs = 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        pages_[path] = std::make_shared<const Page>(Page{headers, std::move(body), delayMs});
    }
    // Every path asked for, in order.
    std::vector<std::string> Paths() {
        std::lock_guard<std::mutex> lock(mutex_);
        return paths_;
    }
    // The most connections open at once.
    int MostOpen() const { return mostOpen_; }

    static bool Send(SOCKET c, std::string_view bytes) {
        while (!bytes.empty()) {
            const int n = send(c, bytes.data(), static_cast<int>(bytes.size()), 0);
            if (n <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }
    static std::string Response(const std::string& status, const std::string& headers,
                                const std::string& body, bool length = true) {
        return "HTTP/1.1 " + status + "\r\n" + headers +
               (length ? "Content-Length: " + std::to_string(body.size()) + "\r\n" : "") +
               "Connection: close\r\n\r\n" + body;
    }

  private:
    struct Page {
        std::string headers, body;
        DWORD delayMs = 0;
    };

    void Serve() {
        while (!stop_) {
            fd_set set;
            FD_ZERO(&set);
            FD_SET(listener_, &set);
            timeval wait{0, 100000};
            if (select(0, &set, nullptr, nullptr, &wait) <= 0) continue;
            SOCKET c = accept(listener_, nullptr, nullptr);
            if (c == INVALID_SOCKET) continue;
            connections_.emplace_back([this, c] { Connection(c); });
        }
    }
    void Connection(SOCKET c) {
        const int now = ++open_;
        int most = mostOpen_;
        while (now > most && !mostOpen_.compare_exchange_weak(most, now)) {
        }
        DWORD timeout = 5000;
        setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout),
                   sizeof timeout);
        std::string request;
        char buf[2048];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const int n = recv(c, buf, sizeof buf, 0);
            if (n <= 0) break;
            request.append(buf, static_cast<std::size_t>(n));
        }
        const std::size_t sp = request.find(' ');
        const std::string path = sp == std::string::npos
                                     ? ""
                                     : request.substr(sp + 1, request.find(' ', sp + 1) - sp - 1);
        std::shared_ptr<const Page> page;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            paths_.push_back(path);
            const auto it = pages_.find(path);
            if (it != pages_.end()) page = it->second;
        }
        if (page) {
            if (page->delayMs) Pause(page->delayMs);
            Send(c, "HTTP/1.1 200 OK\r\n" + page->headers + "Content-Length: " +
                        std::to_string(page->body.size()) + "\r\nConnection: close\r\n\r\n");
            Send(c, page->body);
        } else if (fallback_) {
            fallback_(c, path, request);
        } else {
            Send(c, Response("404 Not Found", "Content-Type: text/plain\r\n", "no such page"));
        }
        shutdown(c, SD_SEND);
        closesocket(c);
        --open_;
    }

    Fallback fallback_;
    std::map<std::string, std::shared_ptr<const Page>> pages_;
    std::vector<std::thread> connections_;  // the accepting thread's alone until Stop
    SOCKET listener_ = INVALID_SOCKET;
    int port_ = 0;
    HANDLE stopping_ = nullptr;
    std::mutex mutex_;
    std::vector<std::string> paths_;
    std::atomic<bool> stop_{false};
    bool stopped_ = false;
    std::atomic<int> open_{0}, mostOpen_{0};
    std::thread thread_;
};

}  // namespace tesmora::testing
