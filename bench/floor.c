/* The stricter floor: the game of baseline.c, writing the same bytes with
 * the same writes, but reading all of its input with one read. It needs no
 * input kinds and no seeks, which no program that reads a terminal or a
 * pipe one answer at a time can do without, and it keeps the names, the
 * items and the table in fixed arrays; only the score lists grow on the
 * heap, as in baseline.c. */
#include "game.h"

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

static text names[LINE], items[LINE];
static scores table[LINE];

int main(void) {
    say("Enter Names: ");
    input_len = read(0, input, sizeof input);
    if (input_len < 0) input_len = 0;
    long players = split(next_answer(), names);
    echo_names(names, players);

    print_table(table, players);
    for (int round = 0; round < ROUNDS; round++) {
        round_header(names, players);
        long count = split(next_answer(), items);
        for (long i = 0; i < count && i < players; i++) add_score(&table[i], parse(items[i]));
    }
    print_table(table, players);
    for (long i = 0; i < players; i++) free(table[i].v);
    return 0;
}
