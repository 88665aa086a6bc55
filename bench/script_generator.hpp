// A deterministic generator of large, realistic scripts for benchmarks and load tests. Every
// script it makes lexes and parses without an error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "quillow/lexer/line_id.hpp"

namespace quillow_bench {

namespace script_generator_detail {

// Builds a random but repeatable script by appending text to one string. The fixed declarations
// come first, then numbered blocks until the size is reached. Statements are picked by weighted
// rolls and nest through options and "if" blocks, with a depth argument that ends the recursion.
// The Writer's shared state is the output, the random engine, the next line ID, the indentation
// and a flag that keeps an "if" from following a bare dialogue. The order of draws is part of the
// result, so adding, removing or moving one changes the script a seed gives.
inline constexpr std::string_view words[] = {
    "the",   "lantern", "harbour", "was",     "quiet", "tonight", "and",    "nobody",  "knew",
    "why",   "captain", "Maren",   "kept",    "the",   "old",     "map",    "folded",  "in",
    "her",   "coat",    "I",       "told",    "you",   "already", "we",     "leave",   "at",
    "dawn",  "if",      "the",     "wind",    "turns", "west",    "café",   "stories", "about",
    "a",     "drowned", "bell",    "ringing", "under", "water",   "every",  "spring",  "maybe",
    "it",    "is",      "true",    "but",     "I",     "would",   "rather", "not",     "find",
    "out",   "alone",   "bring",   "rope",    "lamp",  "oil",     "bread",  "enough",  "for",
    "three", "days",    "naïve",   "perhaps", "brave", "surely",  "listen", "closely"};
inline constexpr std::string_view actors[] = {"maren", "tobias", "narrator", "keeper", "ilse"};
inline constexpr std::string_view actions[] = {"walk_to",   "look_at",  "play_animation",
                                               "give_item", "set_mood", "fade_out"};
// Each entry must read as a whole condition before "then", "{", "#" or a line's end. The
// variables, actor, enum and function they name are declared in declarations(), so change the two
// together.
inline constexpr std::string_view conditions[] = {
    "visits > 2",
    "gold >= 10 + visits",
    "!met_keeper",
    "maren.mood == Mood.Calm",
    "(gold - 3) * 2 > visits",
    "inventory[0] != \"rope\"",
    "has_item(\"lamp\")",
};
// Each entry brings its own newline, so statement() adds none. The third one is a single comment
// only to a lexer that nests them.
inline constexpr std::string_view comments[] = {
    "// TODO: the keeper should sound more tired here\n",
    "/* Act two starts here: the harbour at night. */\n",
    "/* Outer note /* nested remark */ still commented out */\n",
    "// Branches below were rewritten after the playtest.\n",
};

struct Writer {
    std::string out;
    std::mt19937 random;
    uint64_t next_id = 1;
    int indent = 0;
    // The last statement was a dialogue with nothing after its text: a following "if" would be
    // read as its condition, so the next statement must not begin with "if".
    bool after_bare_dialogue = false;

    // n must not be 0. A plain remainder is used because the standard fixes the output of mt19937
    // but not that of its distributions, so a seed gives the same numbers with every library.
    uint32_t pick(uint32_t n) { return random() % n; }
    bool chance(uint32_t percent) { return pick(100) < percent; }
    template <std::size_t N>
    std::string_view any(const std::string_view (&list)[N]) {
        return list[pick(N)];
    }

    void line_start() { out.append(static_cast<std::size_t>(indent) * 4, ' '); }

    void text_words(std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            if (i > 0) out += ' ';
            out += any(words);
        }
    }

    void string_literal(std::size_t word_count) {
        out += '"';
        text_words(word_count);
        out += '"';
    }

    // IDs rise in source order: a dialogue takes its own before its options are written, so it has
    // a lower one than they do.
    void line_id() {
        out += " #";
        out += quillow::decimal_to_base62(next_id++);
    }

    // maren: "text" $rainbow "more" if visits > 2 #1a { options }
    void dialogue(int depth) {
        out += any(actors);
        if (chance(10)) out += " { mood = 2, \"wary\" }";
        out += ": ";
        string_literal(6 + pick(30));
        if (chance(25)) {
            out += chance(50) ? " $rainbow " : " $shake $rainbow ";
            string_literal(2 + pick(6));
        }
        // All three are drawn before anything is written, since the flag below needs them
        // together. At depth 2 or more the third draw is not made at all.
        bool condition = chance(15);
        bool id = chance(60);
        bool options = depth < 2 && chance(20);
        if (condition) {
            out += " if ";
            out += any(conditions);
        }
        if (id) line_id();
        if (options) dialogue_options(depth + 1);
        out += '\n';
        // Set last, because writing the options changes the flag too. Anything after the text,
        // even an ID alone, makes a following "if" a statement of its own.
        after_bare_dialogue = !condition && !id && !options;
    }

    // { -> "text" #id statements... -> if condition then "text" }
    void dialogue_options(int depth) {
        out += " {\n";
        ++indent;
        uint32_t count = 1 + pick(3);
        for (uint32_t i = 0; i < count; ++i) {
            line_start();
            out += "-> ";
            if (chance(25)) {
                out += "if ";
                out += any(conditions);
                out += " then ";
            }
            string_literal(2 + pick(8));
            if (chance(60)) line_id();
            out += '\n';
            after_bare_dialogue = false;
            ++indent;
            uint32_t statements = pick(3);
            // Nought to two statements, one level deeper than the dialogue that owns the options.
            for (uint32_t s = 0; s < statements; ++s)
                statement(depth);
            --indent;
        }
        --indent;
        line_start();
        out += '}';
    }

    // keeper: walk_to("door", 3) for 1.5 async "door"
    void action() {
        out += any(actors);
        out += ": ";
        out += any(actions);
        out += '(';
        uint32_t arguments = pick(3);
        for (uint32_t i = 0; i < arguments; ++i) {
            if (i > 0) out += ", ";
            if (chance(50))
                string_literal(1);
            else
                out += std::to_string(pick(10));
        }
        out += ')';
        // Gives 0.5 to 4.5.
        if (chance(30)) out += " for " + std::to_string(pick(5)) + ".5";
        if (chance(25)) {
            out += " async";
            if (chance(60)) out += " \"" + std::string(any(words)) + "_tag\"";
        }
        out += '\n';
        after_bare_dialogue = false;
    }

    void block(int depth) {
        out += " {\n";
        ++indent;
        after_bare_dialogue = false;
        uint32_t count = 1 + pick(4);
        for (uint32_t i = 0; i < count; ++i)
            statement(depth);
        --indent;
        line_start();
        out += "}\n";
        // The closing brace now stands between a bare dialogue at the block's end and whatever
        // follows.
        after_bare_dialogue = false;
    }

    void statement(int depth) {
        line_start();
        uint32_t roll = pick(100);
        // Bounds the nesting: a dialogue at depth 0 may hold options at 1, whose dialogue may hold
        // options at 2, where an "if" opens a block at 3; there neither "if" nor options are
        // written. A roll under 8 that is refused here falls through to dialogue, raising its
        // share from 42 to 50 in 100.
        if (roll < 8 && depth < 3 && !after_bare_dialogue) {
            out += "if ";
            out += any(conditions);
            if (chance(40)) {
                out += " then ";
                if (chance(50)) {
                    // Continues the line after "then", so no indentation is written. The flag
                    // stays as dialogue() leaves it, since a bare text ends this line too.
                    dialogue(depth + 1);
                } else {
                    action();
                }
            } else {
                block(depth + 1);
            }
        } else if (roll < 50) {
            dialogue(depth);
        } else if (roll < 72) {
            action();
        } else if (roll < 76) {
            out += "visits += 1\n";
            after_bare_dialogue = false;
        } else if (roll < 79) {
            out += "play_sound(\"gull\", 0.5)\n";
            after_bare_dialogue = false;
        } else if (roll < 83) {
            out += "wait " + std::to_string(1 + pick(3)) + "\n";
            after_bare_dialogue = false;
        } else if (roll < 86) {
            out += "join \"door_tag\", \"walk_tag\"\n";
            after_bare_dialogue = false;
        } else if (roll < 88) {
            out += "join\n";
            after_bare_dialogue = false;
        } else if (roll < 91) {
            out += "jump scene_" + std::to_string(pick(50)) + "\n";
            after_bare_dialogue = false;
        } else if (roll < 93) {
            out += "exit\n";
            after_bare_dialogue = false;
        } else {
            // The flag is left alone on purpose: a comment does not part a bare dialogue from an
            // "if" on the next line.
            out += any(comments);
        }
    }

    void declarations() {
        out +=
            "// Harbour night: generated script.\n"
            "var visits = 0\n"
            "var gold = 12\n"
            "var met_keeper = false\n"
            "var inventory = [\"rope\", \"lamp\", 3]\n"
            "enum Mood { Calm, Angry = 2, Sad }\n"
            "function play_sound(string, number)\n"
            "function has_item(string)\n"
            "actor maren { name = \"Maren\", mood = Mood.Calm }\n"
            "actor tobias { name = \"Tobias\" mood = Mood.Sad }\n"
            "actor narrator { name = \"\" }\n"
            "actor keeper { name = \"The Keeper\", mood = Mood.Angry, }\n"
            "actor ilse {}\n"
            "gold += 3\n\n";
    }

    // Writes 20 to 39 statements at depth 0, resetting indentation and flag so that no block
    // depends on the one before.
    void sorn_block(int number) {
        out += "sorn scene_" + std::to_string(number) + " {\n";
        indent = 1;
        after_bare_dialogue = false;
        uint32_t count = 20 + pick(20);
        for (uint32_t i = 0; i < count; ++i)
            statement(0);
        indent = 0;
        out += "}\n\n";
    }
};

}  // namespace script_generator_detail

// A script of about `approximate_bytes` (a little more, to finish the last block): a few
// declarations, then `sorn` blocks. The same arguments give the same bytes.
inline std::string generate_script(std::size_t approximate_bytes, uint32_t seed = 1) {
    script_generator_detail::Writer writer;
    writer.random.seed(seed);
    writer.out.reserve(approximate_bytes + 4096);
    writer.declarations();
    // The size is checked only between blocks, so the last one is always finished. A size below
    // that of the declarations gives no block at all.
    for (int number = 0; writer.out.size() < approximate_bytes; ++number)
        writer.sorn_block(number);
    // A member of a local is not moved implicitly on return; without std::move the whole script
    // would be copied.
    return std::move(writer.out);
}

}  // namespace quillow_bench
