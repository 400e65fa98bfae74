# shellcheck shell=bash
# The worked game of the README, for the shell checks to source: what the
# players type, and every byte the program writes for it.
# shellcheck disable=SC2034
worked_game=$'p1 p2\n5 -3\n0 12\n7 7\n'
worked_output=$'Enter Names: Name: p1\nName: p2\n[[], []]\n        p1 p2 \nScores:         p1 p2 \nScores:         p1 p2 \nScores: [[5, 0, 7], [-3, 12, 7]]\n'
