#pragma once

#include <juce_core/juce_core.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvane::test
{

/** A small HTTP server on 127.0.0.1, on a port of its own, answering every request with one
    canned reply (or holding the connection open without a word). It serves one connection at a
    time on its own thread and stops with the object. */
class LocalHttpServer
{
public:
    struct Reply
    {
        int status = 200;
        std::string body;
        bool answer = true; // false: read the request, then keep silent until the server stops
    };

    LocalHttpServer()
    {
        listener = ::socket (AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        address.sin_port = 0;
        socklen_t length = sizeof (address);

        if (::bind (listener, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0 || ::listen (listener, 8) != 0
            || ::getsockname (listener, reinterpret_cast<sockaddr*> (&address), &length) != 0)
            throw std::runtime_error ("cannot listen on 127.0.0.1");

        port = ntohs (address.sin_port);
        thread = std::thread ([this] { serve(); });
    }

    ~LocalHttpServer()
    {
        running = false;
        thread.join();

        for (auto fd : silent)
            ::close (fd);

        ::close (listener);
    }

    /** The base address to aim a client at. */
    juce::String url() const { return "http://127.0.0.1:" + juce::String (port); }

    void setReply (Reply newReply)
    {
        const std::lock_guard lock (mutex);
        reply = std::move (newReply);
    }

    /** Requests read so far (the request line's target of each). */
    std::vector<std::string> targets() const
    {
        const std::lock_guard lock (mutex);
        return requestTargets;
    }

    int requestCount() const { return requests.load(); }

    /** A port on 127.0.0.1 where nothing listens. */
    static int closedPort()
    {
        const auto fd = ::socket (AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        socklen_t length = sizeof (address);
        ::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address));
        ::getsockname (fd, reinterpret_cast<sockaddr*> (&address), &length);
        ::close (fd);
        return ntohs (address.sin_port);
    }

private:
    void serve()
    {
        while (running)
        {
            pollfd waiting { listener, POLLIN, 0 };

            if (::poll (&waiting, 1, 20) <= 0)
                continue;

            const auto connection = ::accept (listener, nullptr, nullptr);

            if (connection >= 0)
                handle (connection);
        }
    }

    void handle (int connection)
    {
        const auto request = readRequest (connection);

        if (request.empty())
        {
            ::close (connection);
            return;
        }

        Reply current;

        {
            const std::lock_guard lock (mutex);
            requestTargets.push_back (targetOf (request));
            current = reply;
        }

        ++requests;

        if (! current.answer)
        {
            silent.push_back (connection);
            return;
        }

        const auto response = "HTTP/1.1 " + std::to_string (current.status) + (current.status == 200 ? " OK" : " Error") + "\r\n"
                              + "Content-Type: text/plain\r\nContent-Length: " + std::to_string (current.body.size())
                              + "\r\nConnection: close\r\n\r\n" + current.body;
        // The client may have given up already: no SIGPIPE for that.
        ::send (connection, response.data(), response.size(), MSG_NOSIGNAL);
        ::close (connection);
    }

    /** The request head, up to its blank line; empty when none came within two seconds. */
    static std::string readRequest (int connection)
    {
        std::string data;
        char buffer[1024];

        while (data.find ("\r\n\r\n") == std::string::npos && data.size() < 16384)
        {
            pollfd readable { connection, POLLIN, 0 };

            if (::poll (&readable, 1, 2000) <= 0)
                return {};

            const auto n = ::recv (connection, buffer, sizeof (buffer), 0);

            if (n <= 0)
                return {};

            data.append (buffer, (size_t) n);
        }

        return data;
    }

    static std::string targetOf (const std::string& request)
    {
        const auto start = request.find (' ') + 1;
        return request.substr (start, request.find (' ', start) - start);
    }

    int listener = -1, port = 0;
    std::atomic<bool> running { true };
    std::atomic<int> requests { 0 };
    mutable std::mutex mutex;
    Reply reply;
    std::vector<std::string> requestTargets;
    std::vector<int> silent; // only the serving thread touches it until the destructor joins
    std::thread thread;
};

} // namespace orvane::test
