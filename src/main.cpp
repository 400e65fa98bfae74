// scorekeeper: keeps the scores of a card game on the console.
//
// The players' names come on one line; three rounds of scores follow, one
// line each, one whole number per player in the order of the names. The
// score table is shown before the first round and after the last.
#include "console/input.h"
#include "console/list.h"
#include "console/number.h"
#include "console/output.h"

using console::i64;
using console::ItemList;
using console::MutBytes;
using console::Text;

using ScoreList = console::List<i64>;
using ScoreTable = console::List<ScoreList>;

// The entries of the score table, grown in place by the rounds.
using TableView = console::Span<ScoreList>;

namespace {

// The player list: views into `roster`, which must outlive it.
ItemList getNames(MutBytes roster) {
    console::print("Enter Names: ");
    return console::getSpaceDelimetedItems(roster);
}

// One round: the names as a header, then one line of scores, the score at
// position i going to player i. Scores beyond the last player are ignored.
void addScores(TableView table, const ItemList& players) {
    // Only the bytes of the answer are ever read, so the buffer needs no
    // clearing.
    char line[console::line_buffer_size];

    // Eight spaces, as wide as "Scores: ", so each name stands over the
    // column where the scores are typed.
    console::print("        ");
    for (i64 i = 0; i < players.len; ++i) console::print(players.data[i], Text());
    console::println();
    console::print("Scores: ");

    ItemList scores = console::getSpaceDelimetedItems({line, sizeof line});
    i64 scored = scores.len < table.len ? scores.len : table.len;
    for (i64 i = 0; i < scored; ++i) {
        // A malformed score counts as its longest well-formed leading part.
        table.data[i].append(console::parse_int(scores.data[i]).value);
    }
    scores.release();
}

}  // namespace

int main() {
    char roster[console::line_buffer_size];  // read only as far as the answer
    ItemList players = getNames({roster, sizeof roster});
    for (i64 i = 0; i < players.len; ++i) console::println("Name:", players.data[i]);

    // One allocation for the whole table; should it fail, each append
    // still tries on its own, and a player without an entry scores nothing.
    ScoreTable table;
    table.reserve(players.len);
    for (i64 i = 0; i < players.len; ++i) table.append(ScoreList{});
    console::println(table);

    TableView view{table.data, table.len};
    addScores(view, players);
    addScores(view, players);
    addScores(view, players);
    console::println(table);

    for (i64 i = 0; i < table.len; ++i) table.data[i].release();
    table.release();
    players.release();
    return 0;
}
