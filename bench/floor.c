/* The stricter floor: the game of baseline.c, writing the same bytes with
 * the same writes, but reading all of its input with one read. It needs no
 * input kinds and no seeks, which no program that reads a terminal or a
 * pipe one answer at a time can do without, and it keeps the names, the
 * items and the table in fixed arrays; only the score lists grow on the
 * heap, as in baseline.c. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { LINE = 2048, OUT = 1024, ROUNDS = 3 };

typedef struct {
    const char* p;
    long n;
} text;

/* The four answers a game reads, at most a line buffer each, in one read. */
static char input[(ROUNDS + 1) * LINE];
static long input_len, input_at;

/* The next answer: up to and including its line feed, at most LINE bytes. */
static text next_answer(void) {
    const char* p = input + input_at;
    long n = input_len - input_at;
    if (n > LINE) n = LINE;
    const char* feed = memchr(p, '\n', (size_t)n);
    if (feed) n = feed - p + 1;
    input_at += n;
    return (text){p, n};
}

/* Cuts the answer, less its line feed, at every space. No answer, no items. */
static long split(text answer, text* items) {
    long n = answer.n;
    if (n == 0) return 0;
    if (answer.p[n - 1] == '\n') n--;
    long count = 0;
    const char* start = answer.p;
    for (const char *at = answer.p, *end = answer.p + n; at < end; at++)
        if (*at == ' ') items[count++] = (text){start, at - start}, start = at + 1;
    items[count++] = (text){start, answer.p + n - start};
    return count;
}

static int64_t parse(text t) {
    const unsigned char* s = (const unsigned char*)t.p;
    long i = 0, n = t.n;
    int neg = 0, base = 10;
    if (n >= 2 && (s[0] == '-' || s[0] == '+')) neg = s[0] == '-', i = 1;
    if (n - i >= 3 && s[i] == '0') {
        static const char letters[] = "bodzx";
        static const int bases[] = {2, 8, 10, 12, 16};
        for (int l = 0; l < 5; l++)
            if (s[i + 1] == letters[l]) base = bases[l], i += 2, l = 5;
    }
    uint64_t v = 0;
    for (; i < n; i++) {
        int c = s[i], d;
        if (c == '_') continue;
        d = c >= '0' && c <= '9'   ? c - '0'
            : c >= 'a' && c <= 'z' ? c - 'a' + 10
            : c >= 'A' && c <= 'Z' ? c - 'A' + 10
                                   : 16;
        if (d >= base) break;
        v = v * (uint64_t)base + (uint64_t)d;
    }
    return (int64_t)(neg ? 0 - v : v);
}

/* One output call: bytes gather in a 1024-byte buffer that goes out when
 * full and at the end of the call, as in baseline.c. */
static char out[OUT];
static long waiting;
static void flush(void) {
    if (waiting) write(1, out, (size_t)waiting);
    waiting = 0;
}
static void put(const char* p, long n) {
    while (n > OUT - waiting) {
        long room = OUT - waiting;
        memcpy(out + waiting, p, (size_t)room), waiting = OUT, p += room, n -= room;
        flush();
    }
    memcpy(out + waiting, p, (size_t)n), waiting += n;
}
static void say(const char* s) {
    put(s, (long)strlen(s)), flush();
}

static void put_int(int64_t v) {
    char d[21], *p = d + 21;
    uint64_t m = v < 0 ? 0 - (uint64_t)v : (uint64_t)v;
    do *--p = (char)('0' + m % 10);
    while (m /= 10);
    if (v < 0) *--p = '-';
    put(p, d + 21 - p);
}

typedef struct {
    int64_t* v;
    long n, cap;
} scores;

static text names[LINE], items[LINE];
static scores table[LINE];

static void print_table(long players) {
    put("[", 1);
    for (long i = 0; i < players; i++) {
        if (i) put(", ", 2);
        put("[", 1);
        for (long j = 0; j < table[i].n; j++) {
            if (j) put(", ", 2);
            put_int(table[i].v[j]);
        }
        put("]", 1);
    }
    put("]\n", 2), flush();
}

int main(void) {
    say("Enter Names: ");
    input_len = read(0, input, sizeof input);
    if (input_len < 0) input_len = 0;
    long players = split(next_answer(), names);
    for (long i = 0; i < players; i++) put("Name: ", 6), put(names[i].p, names[i].n), put("\n", 1), flush();

    print_table(players);
    for (int round = 0; round < ROUNDS; round++) {
        say("        ");
        for (long i = 0; i < players; i++) put(names[i].p, names[i].n), put(" ", 1), flush();
        say("\n");
        say("Scores: ");
        long count = split(next_answer(), items);
        for (long i = 0; i < count && i < players; i++) {
            scores* s = &table[i];
            if (s->n == s->cap)
                s->v = realloc(s->v, (size_t)(s->cap = s->cap ? s->cap * 2 : 4) * sizeof *s->v);
            s->v[s->n++] = parse(items[i]);
        }
    }
    print_table(players);
    for (long i = 0; i < players; i++) free(table[i].v);
    return 0;
}
