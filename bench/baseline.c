/* The floor a run is measured against: the same game written as a small C
 * program, making the same system calls and writing the same bytes as
 * scorekeeper, with nothing to spare: no layers, no generic rendering. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "game.h"

/* How a line is taken from standard input without consuming what follows
 * it: a block and a seek back from a file that can seek; one read from a
 * terminal in line mode (not its master side), another character device or
 * a message socket; a peek and an exact read from a stream socket or a pipe
 * (tee into a pipe of its own); a byte at a time else. */
enum { FILE_INPUT, ONE_READ, SOCKET, PIPE, BYTES };
static int input;

static int input_kind(void) {
    struct stat st;
    if (fstat(0, &st) != 0) return BYTES;
    if (S_ISREG(st.st_mode)) return lseek(0, 0, SEEK_CUR) >= 0 ? FILE_INPUT : BYTES;
    if (S_ISCHR(st.st_mode)) {
        struct termios t;
        if (tcgetattr(0, &t) != 0) return ONE_READ;
        return (t.c_lflag & ICANON) && !ptsname(0) ? ONE_READ : BYTES;
    }
    if (S_ISSOCK(st.st_mode)) {
        int type;
        socklen_t size = sizeof type;
        if (getsockopt(0, SOL_SOCKET, SO_TYPE, &type, &size) != 0) return BYTES;
        return type == SOCK_STREAM ? SOCKET : ONE_READ;
    }
    return S_ISFIFO(st.st_mode) ? PIPE : BYTES;
}

static long peek(char* p, long n) {
    if (input == SOCKET) return recv(0, p, (size_t)n, MSG_PEEK);
    int copy[2];
    if (pipe2(copy, O_CLOEXEC) != 0) return -1;
    long seen = tee(0, copy[1], (size_t)n, 0);
    if (seen > 0) seen = read(copy[0], p, (size_t)seen);
    close(copy[0]), close(copy[1]);
    return seen;
}

static long line_length(const char* p, long n) {
    const char* feed = memchr(p, '\n', (size_t)n);
    return feed ? feed - p + 1 : n;
}

static long read_bytes(char* buf, long room) {
    long n = 0;
    while (n < room && read(0, buf + n, 1) == 1)
        if (buf[n++] == '\n') break;
    return n;
}

static long read_line(char* buf) {
    long n = 0;
    if (input == FILE_INPUT || input == ONE_READ) {
        n = read(0, buf, LINE);
        if (n <= 0) return 0;
        long len = line_length(buf, n);
        if (input == FILE_INPUT && len < n && lseek(0, len - n, SEEK_CUR) < 0) return n;
        return len;
    }
    if (input == BYTES) return read_bytes(buf, LINE);
    while (n < LINE) {
        long seen = peek(buf + n, LINE - n);
        if (seen < 0) return n + read_bytes(buf + n, LINE - n);
        if (seen == 0) break;
        long got = read(0, buf + n, (size_t)line_length(buf + n, seen));
        if (got <= 0) break;
        n += got;
        if (buf[n - 1] == '\n') break;
    }
    return n;
}

static long split(char* buf, long len, text** out) {
    if (len == 0) return *out = 0, 0;
    if (buf[len - 1] == '\n') len--;
    long count = 1;
    for (long i = 0; i < len; i++) count += buf[i] == ' ';
    text* t = malloc((size_t)count * sizeof *t);
    if (!t) return *out = 0, 0;
    const char *at = buf, *end = buf + len;
    for (long i = 0; i + 1 < count; i++) {
        const char* cut = memchr(at, ' ', (size_t)(end - at));
        t[i].p = at, t[i].n = cut - at, at = cut + 1;
    }
    t[count - 1].p = at, t[count - 1].n = end - at;
    return *out = t, count;
}

int main(void) {
    input = input_kind();

    char roster[LINE];
    text* names;
    say("Enter Names: ");
    long players = split(roster, read_line(roster), &names);
    echo_names(names, players);

    scores* table = calloc((size_t)players + 1, sizeof *table);
    print_table(table, players);
    for (int round = 0; round < ROUNDS; round++) {
        char line[LINE];
        text* items;
        round_header(names, players);
        long count = split(line, read_line(line), &items);
        for (long i = 0; i < count && i < players; i++) add_score(&table[i], parse(items[i]));
        free(items);
    }
    print_table(table, players);
    for (long i = 0; i < players; i++) free(table[i].v);
    free(table);
    free(names);
    return 0;
}
