/* A TCP relay on loopback that holds back each direction's data by a set time, so that every
 * request and answer between a client and a database server pays a network's round trip, and
 * that counts the round trips: the server's answer to what the client sent since it last heard
 * from the server completes one.
 *
 *   delay-relay TARGET-PORT ONE-WAY-DELAY-US STATS-FILE [MESSAGE-LOG]
 *
 * Listens on a free port of 127.0.0.1 and forwards each connection to 127.0.0.1:TARGET-PORT. The
 * stats file (written anew on start, on every connection's opening and closing, and on SIGUSR1)
 * holds lines "port", "round_trips", "connections", "open", "bytes_up", "bytes_down". Ends on
 * SIGTERM or SIGINT. Single-threaded: one event loop with a nanosecond timeout, timer slack 1 ns,
 * data due a delay after the kernel received it; on a busy machine the relay's own wake-ups still
 * add to the delay (the bench measures what a round trip really costs).
 *
 * With MESSAGE-LOG, every round trip gets a line there, written when the next one begins or the
 * connection closes: the connection's number, the PostgreSQL protocol messages the client sent and
 * those the server answered, by their type letters, a run of one type as "D*120" (the startup
 * packet is "0", an SSL or GSS request "s"). */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

enum { MAX_CONNS = 64, CHUNK = 65536 };
/* A direction stops reading while this much waits, so a fast sender cannot fill the memory. */
static const size_t QUEUE_CAP = 8u << 20;

struct chunk {
    struct chunk* next;
    int64_t due;
    size_t len, off;
    char data[];
};

/* Direction 0 carries client data to the server, 1 the server's answers back. */
struct direction {
    struct chunk *head, *tail;
    size_t queued;
    int eof; /* the sender closed its side */
    int shut; /* the close was passed on */
    int blocked; /* the receiver's buffer is full: wait for POLLOUT */
};

enum { MAX_RUNS = 24 };

/* One direction's protocol messages, followed across reads for the message log. */
struct messages {
    int typed; /* client: the startup phase's messages carry no type byte */
    int lone_byte; /* server: the answer to an SSL or GSS request is one byte */
    unsigned char head[8];
    int head_len;
    uint32_t left; /* bytes of the current message not yet passed */
    char type[MAX_RUNS]; /* this round trip's messages as runs of one type */
    unsigned count[MAX_RUNS];
    int runs, more;
};

struct conn {
    int used;
    int fd[2]; /* 0 the client, 1 the server */
    struct direction dir[2];
    int last_speaker; /* -1 none yet, else the direction that last carried data */
    unsigned long long number;
    struct messages msg[2];
};

static struct conn conns[MAX_CONNS];
static int64_t delay_ns;
static const char* stats_path;
static int listen_port;
static unsigned long long round_trips, connections, bytes[2];
static int open_conns;
static volatile sig_atomic_t stop_requested, dump_requested;
static FILE* message_log;

/* The wall clock, as the kernel stamps arriving data with it (SO_TIMESTAMPNS). */
static int64_t now_ns(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return (int64_t)ts.tv_sec * 1000000000 + ts.tv_nsec;
}

static void die(const char* what)
{
    fprintf(stderr, "delay-relay: %s: %s\n", what, strerror(errno));
    exit(1);
}

static void write_stats(void)
{
    char tmp[4096];
    snprintf(tmp, sizeof tmp, "%s.tmp", stats_path);
    FILE* f = fopen(tmp, "w");
    if (!f)
        die("stats file");
    fprintf(f, "port %d\nround_trips %llu\nconnections %llu\nopen %d\nbytes_up %llu\nbytes_down %llu\n", listen_port,
            round_trips, connections, open_conns, bytes[0], bytes[1]);
    if (fclose(f) != 0 || rename(tmp, stats_path) != 0)
        die("stats file");
}

static void on_signal(int sig)
{
    if (sig == SIGUSR1)
        dump_requested = 1;
    else
        stop_requested = 1;
}

static void set_nodelay_nonblock(int fd)
{
    int one = 1;
    /* Without it the kernel would hold small answers back and add its own delay to ours. */
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    /* Data is due a delay after it reached the machine, not after the relay got round to it. */
    setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &one, sizeof one);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

static void add_message(struct messages* m, char type)
{
    if (m->runs > 0 && m->type[m->runs - 1] == type) {
        ++m->count[m->runs - 1];
    } else if (m->runs < MAX_RUNS) {
        m->type[m->runs] = type;
        m->count[m->runs++] = 1;
    } else {
        m->more = 1;
    }
}

static uint32_t be32(const unsigned char* p)
{
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

/* Follows the messages in data that direction d of c carried. */
static void read_messages(struct conn* c, int d, const unsigned char* data, size_t len)
{
    struct messages* m = &c->msg[d];
    while (len > 0) {
        if (m->left > 0) {
            size_t skip = len < m->left ? len : m->left;
            m->left -= (uint32_t)skip;
            data += skip;
            len -= skip;
            continue;
        }
        if (m->lone_byte) {
            add_message(m, (char)*data);
            m->lone_byte = 0;
            ++data;
            --len;
            continue;
        }
        int need = m->typed ? 5 : 8;
        m->head[m->head_len++] = *data++;
        --len;
        if (m->head_len < need)
            continue;
        m->head_len = 0;
        if (m->typed) {
            uint32_t size = be32(m->head + 1);
            m->left = size >= 4 ? size - 4 : 0;
            add_message(m, (char)m->head[0]);
        } else {
            uint32_t size = be32(m->head), code = be32(m->head + 4);
            m->left = size >= 8 ? size - 8 : 0;
            if (code == 80877103u || code == 80877104u) {
                add_message(m, 's');
                c->msg[1].lone_byte = 1;
            } else {
                add_message(m, '0');
                m->typed = 1;
            }
        }
    }
}

static void put_runs(struct messages* m)
{
    for (int i = 0; i < m->runs; ++i) {
        if (i > 0)
            fputc(' ', message_log);
        fputc(m->type[i], message_log);
        if (m->count[i] > 1)
            fprintf(message_log, "*%u", m->count[i]);
    }
    if (m->more)
        fputs(" ...", message_log);
    m->runs = 0;
    m->more = 0;
}

/* The line of the round trip that has just ended. */
static void log_round_trip(struct conn* c)
{
    if (!message_log || (c->msg[0].runs == 0 && c->msg[1].runs == 0))
        return;
    fprintf(message_log, "%llu\t", c->number);
    put_runs(&c->msg[0]);
    fputc('\t', message_log);
    put_runs(&c->msg[1]);
    fputc('\n', message_log);
}

static void close_conn(struct conn* c)
{
    log_round_trip(c);
    if (message_log)
        fflush(message_log);
    for (int d = 0; d < 2; ++d) {
        close(c->fd[d]);
        struct chunk* k = c->dir[d].head;
        while (k) {
            struct chunk* next = k->next;
            free(k);
            k = next;
        }
    }
    memset(c, 0, sizeof *c);
    --open_conns;
    write_stats();
}

static void accept_one(int listener, int target_port)
{
    int client = accept(listener, NULL, NULL);
    if (client < 0)
        return;
    struct conn* c = NULL;
    for (int i = 0; i < MAX_CONNS && !c; ++i)
        if (!conns[i].used)
            c = &conns[i];
    int server = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in to = {.sin_family = AF_INET, .sin_port = htons((uint16_t)target_port)};
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    /* A blocking connect on loopback is immediate; the server's refusal closes the client too. */
    if (!c || server < 0 || connect(server, (struct sockaddr*)&to, sizeof to) != 0) {
        fprintf(stderr, "delay-relay: cannot reach 127.0.0.1:%d: %s\n", target_port,
                c ? strerror(errno) : "too many connections");
        close(client);
        if (server >= 0)
            close(server);
        return;
    }
    set_nodelay_nonblock(client);
    set_nodelay_nonblock(server);
    memset(c, 0, sizeof *c);
    c->used = 1;
    c->fd[0] = client;
    c->fd[1] = server;
    c->last_speaker = -1;
    ++connections;
    c->number = connections;
    c->msg[1].typed = 1; /* only the client's first messages go without a type */
    ++open_conns;
    write_stats();
}

/* Reads what the sender of direction d has; returns -1 when the connection is to be dropped. */
static int read_side(struct conn* c, int d)
{
    struct direction* q = &c->dir[d];
    struct chunk* k = malloc(sizeof *k + CHUNK);
    if (!k)
        die("memory");
    char control[CMSG_SPACE(sizeof(struct timespec))];
    struct iovec iov = {.iov_base = k->data, .iov_len = CHUNK};
    struct msghdr msg = {.msg_iov = &iov, .msg_iovlen = 1, .msg_control = control, .msg_controllen = sizeof control};
    ssize_t n = recvmsg(c->fd[d], &msg, 0);
    if (n <= 0) {
        free(k);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return 0;
        if (n < 0)
            return -1;
        q->eof = 1;
        return 0;
    }
    /* A round trip is the server answering what the client sent since it last heard from it; a
       last message that gets no answer (the closing Terminate) is none. */
    if (d == 1 && c->last_speaker == 0)
        ++round_trips;
    if (d == 0 && c->last_speaker != 0)
        log_round_trip(c);
    c->last_speaker = d;
    if (message_log)
        read_messages(c, d, (const unsigned char*)k->data, (size_t)n);
    bytes[d] += (unsigned long long)n;
    int64_t arrived = now_ns();
    for (struct cmsghdr* h = CMSG_FIRSTHDR(&msg); h; h = CMSG_NXTHDR(&msg, h)) {
        if (h->cmsg_level == SOL_SOCKET && h->cmsg_type == SCM_TIMESTAMPNS) {
            struct timespec ts;
            memcpy(&ts, CMSG_DATA(h), sizeof ts);
            int64_t stamped = (int64_t)ts.tv_sec * 1000000000 + ts.tv_nsec;
            if (stamped > 0 && stamped < arrived)
                arrived = stamped;
        }
    }
    k->next = NULL;
    k->due = arrived + delay_ns;
    k->len = (size_t)n;
    k->off = 0;
    if (q->tail)
        q->tail->next = k;
    else
        q->head = k;
    q->tail = k;
    q->queued += (size_t)n;
    return 0;
}

/* Passes on what is due in direction d; returns -1 when the connection is to be dropped. */
static int flush_side(struct conn* c, int d, int64_t now)
{
    struct direction* q = &c->dir[d];
    int to = c->fd[1 - d];
    while (q->head && q->head->due <= now && !q->blocked) {
        struct chunk* k = q->head;
        ssize_t n = write(to, k->data + k->off, k->len - k->off);
        if (n < 0) {
            if (errno == EAGAIN) {
                q->blocked = 1;
                break;
            }
            if (errno == EINTR)
                continue;
            return -1;
        }
        k->off += (size_t)n;
        q->queued -= (size_t)n;
        if (k->off == k->len) {
            q->head = k->next;
            if (!q->head)
                q->tail = NULL;
            free(k);
        }
    }
    if (q->eof && !q->head && !q->shut) {
        shutdown(to, SHUT_WR);
        q->shut = 1;
    }
    return 0;
}

int main(int argc, char** argv)
{
    if (argc != 4 && argc != 5) {
        fprintf(stderr, "usage: delay-relay TARGET-PORT ONE-WAY-DELAY-US STATS-FILE [MESSAGE-LOG]\n");
        return 2;
    }
    int target_port = atoi(argv[1]);
    delay_ns = (int64_t)(atof(argv[2]) * 1000.0);
    stats_path = argv[3];
    if (argc == 5 && !(message_log = fopen(argv[4], "a")))
        die(argv[4]);
    prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
    signal(SIGPIPE, SIG_IGN);
    struct sigaction sa = {.sa_handler = on_signal};
    sigaction(SIGTERM, &sa, NULL);
    sigaction(SIGINT, &sa, NULL);
    sigaction(SIGUSR1, &sa, NULL);
    /* The signals wait while the loop runs and reach it only inside ppoll, so none is missed
       between the loop's test and the wait. */
    sigset_t blocked, during_wait;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    sigaddset(&blocked, SIGINT);
    sigaddset(&blocked, SIGUSR1);
    sigprocmask(SIG_BLOCK, &blocked, &during_wait);

    int listener = socket(AF_INET, SOCK_STREAM, 0);
    if (listener < 0)
        die("socket");
    struct sockaddr_in addr = {.sin_family = AF_INET, .sin_port = 0};
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (bind(listener, (struct sockaddr*)&addr, sizeof addr) != 0 || listen(listener, 16) != 0
        || getsockname(listener, (struct sockaddr*)&addr, &len) != 0)
        die("listen");
    listen_port = ntohs(addr.sin_port);
    write_stats();

    struct pollfd fds[1 + 2 * MAX_CONNS];
    struct conn* owner[1 + 2 * MAX_CONNS];
    int side[1 + 2 * MAX_CONNS];
    while (!stop_requested) {
        if (dump_requested) {
            dump_requested = 0;
            write_stats();
        }
        int64_t now = now_ns(), next_due = INT64_MAX;
        int n = 0;
        fds[n++] = (struct pollfd){.fd = listener, .events = POLLIN};
        for (int i = 0; i < MAX_CONNS; ++i) {
            struct conn* c = &conns[i];
            if (!c->used)
                continue;
            if (flush_side(c, 0, now) < 0 || flush_side(c, 1, now) < 0) {
                close_conn(c);
                continue;
            }
            /* Both sides closed and everything passed on: the connection is over. */
            if (c->dir[0].shut && c->dir[1].shut) {
                close_conn(c);
                continue;
            }
            for (int s = 0; s < 2; ++s) {
                /* Side s reads direction s and writes direction 1 - s. */
                short ev = 0;
                if (!c->dir[s].eof && c->dir[s].queued < QUEUE_CAP)
                    ev |= POLLIN;
                if (c->dir[1 - s].blocked)
                    ev |= POLLOUT;
                /* A side with nothing to wait for stays out, or its hang-up would wake the loop at once. */
                fds[n] = (struct pollfd){.fd = ev ? c->fd[s] : -1, .events = ev};
                owner[n] = c;
                side[n] = s;
                ++n;
                struct direction* q = &c->dir[s];
                if (q->head && !q->blocked && q->head->due < next_due)
                    next_due = q->head->due;
            }
        }
        struct timespec ts, *timeout = NULL;
        if (next_due != INT64_MAX) {
            int64_t wait = next_due - now;
            if (wait < 0)
                wait = 0;
            ts.tv_sec = wait / 1000000000;
            ts.tv_nsec = wait % 1000000000;
            timeout = &ts;
        }
        int ready = ppoll(fds, (nfds_t)n, timeout, &during_wait);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            die("poll");
        }
        if (fds[0].revents & POLLIN)
            accept_one(listener, target_port);
        for (int i = 1; i < n; ++i) {
            struct conn* c = owner[i];
            int s = side[i];
            if (!c->used || !fds[i].revents)
                continue;
            if (fds[i].revents & POLLOUT)
                c->dir[1 - s].blocked = 0;
            if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                if (read_side(c, s) < 0)
                    close_conn(c);
            }
        }
    }
    write_stats();
    return 0;
}
