/* What the two C references share: the score syntax, the output buffer
 * and the rendering of the game's lines, written the plainest way C has. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* LINE caps one answer, line feed included, and floor.c reserves ROUNDS + 1 of them. */
enum { LINE = 2048, OUT = 1024, ROUNDS = 3 };

typedef struct {
    const char* p;
    long n;
} text;

static int64_t parse(text t) {
    const unsigned char* s = (const unsigned char*)t.p;
    long i = 0, n = t.n;
    int neg = 0, base = 10;
    if (n >= 2 && (s[0] == '-' || s[0] == '+')) neg = s[0] == '-', i = 1;
    /* A prefix needs a character after its letter, so a bare 0x is read in base 10 and gives 0.
       For 0x_7f the base becomes 16, the underscore is skipped and 7 * 16 + 15 gives 127. */
    if (n - i >= 3 && s[i] == '0') {
        const char* l = memchr("bodzx", s[i + 1], 5);
        static const int bases[] = {2, 8, 10, 12, 16};
        if (l && s[i + 1]) base = bases[l - "bodzx"], i += 2;
    }
    /* Unsigned, so a long score wraps modulo 2^64 where signed overflow would be undefined. */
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
 * full and at the end of the call. */
static char out[OUT];
static long waiting;
static void flush(void) {
    if (waiting) write(1, out, (size_t)waiting);
    waiting = 0;
}
static void put(const char* p, long n) {
    /* With 1000 bytes waiting, a 100-byte text sends 24 along with them and leaves 76. A buffer
       filled exactly waits for more bytes or a flush. */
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
    /* Negated as unsigned because the magnitude of the lowest int64_t does not fit the signed
       type. */
    uint64_t m = v < 0 ? 0 - (uint64_t)v : (uint64_t)v;
    do *--p = (char)('0' + m % 10);
    while (m /= 10);
    if (v < 0) *--p = '-';
    put(p, d + 21 - p);
}

/* All zero is a valid empty list, as calloc and static storage give it: realloc on the null v then
   allocates the first 4 slots. The caller frees v. */
typedef struct {
    int64_t* v;
    long n, cap;
} scores;

static void print_table(scores* table, long players) {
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

static void add_score(scores* s, int64_t v) {
    if (s->n == s->cap) s->v = realloc(s->v, (size_t)(s->cap = s->cap ? s->cap * 2 : 4) * sizeof *s->v);
    s->v[s->n++] = v;
}

static void echo_names(const text* names, long players) {
    for (long i = 0; i < players; i++) put("Name: ", 6), put(names[i].p, names[i].n), put("\n", 1), flush();
}

static void round_header(const text* names, long players) {
    say("        ");
    /* Flushing inside the loop gives each name its own write, where print_table gathers everything
       for one flush at its end. */
    for (long i = 0; i < players; i++) put(names[i].p, names[i].n), put(" ", 1), flush();
    say("\n");
    say("Scores: ");
}
