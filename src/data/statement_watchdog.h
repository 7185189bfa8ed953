#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ledora {

// Ends a statement that the server does not answer at all. The server's own limit ends a statement
// that is merely slow, and leaves the session usable; but a server that is stopped, or whose host is
// gone while the network still holds the connection, answers nothing, and the driver waits for ever.
// Once a statement has been out for its limit and a grace, the sockets that connecting opened are
// shut down: the driver's read then fails at once, and the session is lost.
class StatementWatchdog {
public:
    // One socket as it was found: its number, and its two ends, so that a number the system has given
    // to another socket since is left alone.
    struct Socket {
        int fd = -1;
        std::string local;
        std::string peer;
        bool operator==(const Socket&) const = default;
    };
    using Sockets = std::vector<Socket>;

    StatementWatchdog();
    ~StatementWatchdog();
    StatementWatchdog(const StatementWatchdog&) = delete;
    StatementWatchdog& operator=(const StatementWatchdog&) = delete;

    // The TCP connections this process holds now (none where the system cannot list them).
    static Sockets openSockets();
    // Watches the connections in `now` that `before` lacks: those a connect opened. With none (an
    // embedded database) or a limit of 0, statements are not watched.
    void watch(const Sockets& before, const Sockets& now, std::chrono::milliseconds limit);
    void forget();
    bool watching() const { return !sockets_.empty(); }

    // Watches one statement while it lives.
    class Statement {
    public:
        explicit Statement(StatementWatchdog& dog);
        ~Statement();
        Statement(const Statement&) = delete;
        Statement& operator=(const Statement&) = delete;

    private:
        StatementWatchdog* dog_;
    };

    // True once the sockets were shut down for a statement that ran out of time; until the next
    // watch().
    bool fired() const;

private:
    void arm();
    void disarm();
    void run();

    Sockets sockets_;
    std::chrono::milliseconds limit_{0};
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool armed_ = false;
    bool idle_ = false;  // the thread waits for a statement, with no deadline
    bool fired_ = false;
    bool stopping_ = false;
    std::chrono::steady_clock::time_point deadline_;
    std::thread thread_;
};

} // namespace ledora
