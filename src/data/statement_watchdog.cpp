/*
 * Finds the TCP sockets that a connect opened and, on a background thread, shuts them down when a
 * watched statement outlives its limit. watch() keeps the sockets in the after-connect list that
 * the before list lacks, and it starts the thread once. Each Statement guard arms a deadline of
 * now plus the limit when it is built and disarms it when it goes. The thread sleeps while nothing
 * is armed and sleeps until the deadline while something is. When the deadline arrives it sets
 * fired_ and shuts down each recorded socket whose number still has the same two ends, all under
 * mutex_.
 */
#include "data/statement_watchdog.h"

#include <QtGlobal>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <cstdlib>
#include <cstring>
#endif

namespace ledora {

namespace {

#ifdef Q_OS_UNIX
// The socket's two ends when fd is a connected TCP socket.
bool describe(int fd, StatementWatchdog::Socket& socket)
{
    struct stat info {};
    // Each check turns away a different descriptor that is not TCP: files and pipes fail S_ISSOCK,
    // UDP fails the SOCK_STREAM test, Unix-domain sockets fail the family test, and an unconnected
    // socket fails getpeername.
    if (::fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode))
        return false;
    int type = 0;
    socklen_t typeLength = sizeof type;
    if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeLength) != 0 || type != SOCK_STREAM)
        return false;
    sockaddr_storage local{}, peer{};
    socklen_t localLength = sizeof local, peerLength = sizeof peer;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0 ||
        (local.ss_family != AF_INET && local.ss_family != AF_INET6) ||
        ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0)
        return false;
    socket.fd = fd;
    // The raw address bytes, cut to the length the system reported, are what Socket's == compares,
    // so a reused number with other ends never matches.
    socket.local.assign(reinterpret_cast<const char*>(&local), localLength);
    socket.peer.assign(reinterpret_cast<const char*>(&peer), peerLength);
    return true;
}

std::vector<int> openDescriptors()
{
    std::vector<int> fds;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (const dirent* entry = ::readdir(dir)) {
            char* end = nullptr;
            const long fd = std::strtol(entry->d_name, &end, 10);
            // Only names that are wholly a number count: '.' and '..' leave end at the name's
            // start and are skipped. The directory's own descriptor is listed too, but closedir
            // has closed it before describe looks at it.
            if (end != entry->d_name && *end == '\0')
                fds.push_back(static_cast<int>(fd));
        }
        ::closedir(dir);
        return fds;
    }
    // Without /proc: the numbers a program of this size uses.
    for (int fd = 0; fd < 1024; ++fd)
        fds.push_back(fd);
    return fds;
}
#endif

} // namespace

StatementWatchdog::StatementWatchdog() = default;

// stopping_ is set under the lock before the notify, so the thread either sees it before it waits
// or is woken by it. Joining before the members go keeps run() off destroyed state.
StatementWatchdog::~StatementWatchdog()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

StatementWatchdog::Sockets StatementWatchdog::openSockets()
{
    Sockets sockets;
#ifdef Q_OS_UNIX
    for (const int fd : openDescriptors()) {
        Socket socket;
        if (describe(fd, socket))
            sockets.push_back(std::move(socket));
    }
#endif
    return sockets;
}

void StatementWatchdog::watch(const Sockets& before, const Sockets& now, std::chrono::milliseconds limit)
{
    Sockets opened;
    // A limit of 0 leaves opened empty, so watching() is false and no Statement arms anything.
    if (limit.count() > 0) {
        for (const Socket& socket : now) {
            if (std::find(before.begin(), before.end(), socket) == before.end())
                opened.push_back(socket);
        }
    }
    const std::lock_guard lock(mutex_);
    sockets_ = std::move(opened);
    limit_ = limit;
    // fired_ is cleared only here, so it reports a shutdown until the next connect.
    armed_ = false;
    fired_ = false;
    // The thread is started once and lives until the destructor; later calls only replace the
    // sockets and the limit that it reads.
    if (!sockets_.empty() && !thread_.joinable())
        thread_ = std::thread([this] { run(); });
}

void StatementWatchdog::forget()
{
    const std::lock_guard lock(mutex_);
    sockets_.clear();
    armed_ = false;
}

bool StatementWatchdog::fired() const
{
    const std::lock_guard lock(mutex_);
    return fired_;
}

void StatementWatchdog::arm()
{
    bool wake = false;
    {
        const std::lock_guard lock(mutex_);
        deadline_ = std::chrono::steady_clock::now() + limit_;
        armed_ = true;
        wake = idle_;
    }
    // A thread that sleeps towards an earlier deadline finds this one when it wakes.
    if (wake)
        changed_.notify_all();
}

void StatementWatchdog::disarm()
{
    const std::lock_guard lock(mutex_);
    // There is no notify: a thread sleeping toward this deadline wakes at it, finds nothing armed
    // and goes idle.
    armed_ = false;
}

void StatementWatchdog::run()
{
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (!armed_) {
            idle_ = true;
            changed_.wait(lock);
            idle_ = false;
            continue;
        }
        if (std::chrono::steady_clock::now() < deadline_) {
            changed_.wait_until(lock, deadline_);
            continue;
        }
        // Disarming before the shutdown means each armed statement causes at most one shutdown.
        armed_ = false;
        fired_ = true;
#ifdef Q_OS_UNIX
        for (const Socket& socket : sockets_) {
            Socket still;
            // shutdown, not close, leaves each descriptor number with the driver that owns it.
            if (describe(socket.fd, still) && still == socket)
                ::shutdown(socket.fd, SHUT_RDWR);
        }
#endif
    }
}

// A watchdog with no sockets gives a null dog_, so the guard does nothing at either end.
StatementWatchdog::Statement::Statement(StatementWatchdog& dog) : dog_(dog.watching() ? &dog : nullptr)
{
    if (dog_)
        dog_->arm();
}

StatementWatchdog::Statement::~Statement()
{
    if (dog_)
        dog_->disarm();
}

} // namespace ledora
