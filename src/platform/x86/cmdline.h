// What the boot loader hands over, as the program sees it: the command line
// split into words, and files found by name among the loaded modules.
#pragma once

namespace x86 {

// Splits `line` in place into at most `max_words` words. Blanks and tabs
// separate words; double quotes keep blanks inside a word and \" is a
// quote. Every other backslash is kept, so DOS paths pass as written.
// Words past `max_words` are dropped. Returns the number of words.
int split_command_line(char *line, char **words, int max_words);

// Takes every blank-separated `word` out of `line` (a word in quotes is
// never one), leaving one blank where it stood. Returns how many it took.
int take_word(char *line, const char *word);

// Index of the module that a file name names, or -1. A module is named by
// the first word of its string: a name that equals that word, ignoring the
// case of letters as DOS does, wins; otherwise the last component of each
// (after the last / or \ or :) is compared, so "service.bin" finds the
// module loaded from "/boot/service.bin".
int find_module(const char *const *module_strings, int count, const char *name);

}  // namespace x86
