// A deterministic generator of scripts shaped like a game's scenes, the "bigscene" scripts of the
// benchmarks: many short sorn blocks of dialogue lines, options, actions and small `if` blocks,
// with short lines (about 11.8 bytes a token) and half of the dialogue lines and options carrying
// IDs, numbered 1, 2, 3... in source order as a stamping would leave them. Every script it makes
// lexes and parses without an error, and every jump names a scene of the script.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "quillow/lexer/line_id.hpp"

namespace quillow_bench {

namespace bigscene_detail {

// Mostly short ASCII words, with a few of two-byte and three-byte UTF-8 letters.
inline constexpr std::string_view words[] = {
    "the",   "bridge", "was",      "broken", "again",  "and",    "the",
    "river", "keeps",  "rising",   "while",  "Oskar",  "counts", "the",
    "sheep", "we",     "should",   "cross",  "before", "night",  "said",
    "the",   "old",    "ferryman", "softly", "déjà",   "façade", "Ωmega"};
inline constexpr std::string_view cast[] = {"oskar", "ferryman", "shepherd", "narrator", "widow"};

struct Writer {
    std::string out;
    std::mt19937 random;
    uint64_t last_id = 0;

    uint32_t pick(uint32_t n) { return random() % n; }
    uint32_t between(uint32_t low, uint32_t high) { return low + pick(high - low + 1); }
    bool chance(uint32_t percent) { return pick(100) < percent; }
    template <std::size_t N>
    std::string_view any(const std::string_view (&list)[N]) {
        return list[pick(N)];
    }

    void number(uint32_t value) { out += std::to_string(value); }

    // A string literal of three to twelve words.
    void text() {
        out += '"';
        for (uint32_t i = 0, count = between(3, 12); i < count; ++i) {
            if (i > 0) out += ' ';
            out += any(words);
        }
        out += '"';
    }

    // Half of the lines, at random, get the next ID.
    void maybe_line_id() {
        if (!chance(50)) return;
        out += " #";
        out += quillow::decimal_to_base62(++last_id);
    }

    void speaker(int indent) {
        out.append(static_cast<std::size_t>(indent), ' ');
        out += any(cast);
        out += ": ";
    }

    //   widow: $shake "text" if gold > 7 #12
    void dialogue(int indent) {
        speaker(indent);
        if (uint32_t roll = pick(4); roll >= 2) out += roll == 2 ? "$rainbow " : "$shake ";
        text();
        if (chance(20)) {
            out += " if gold > ";
            number(pick(21));
        }
        maybe_line_id();
        out += '\n';
    }

    //   oskar: "text" #3 {
    //     -> "text" #4
    //       gold -= 2
    //       widow: "text"
    //   }
    void dialogue_with_options() {
        speaker(2);
        text();
        maybe_line_id();
        out += " {\n";
        for (uint32_t i = 0, count = between(2, 4); i < count; ++i) {
            out += "    -> ";
            text();
            maybe_line_id();
            out += '\n';
            if (chance(50)) {
                out += "      gold -= ";
                number(between(1, 5));
                out += '\n';
            }
            if (chance(30)) dialogue(6);
        }
        out += "  }\n";
    }

    //   shepherd: walk_to(12, 80) for seconds(3) async "move"
    void action() {
        speaker(2);
        out += "walk_to(";
        number(pick(100));
        out += ", ";
        number(pick(100));
        out += ") for seconds(";
        number(between(1, 5));
        out += ") async \"move\"\n";
    }

    // An action comes first: after a dialogue line with nothing behind its text, an `if` would be
    // read as that line's condition.
    void if_block() {
        speaker(2);
        out += "nod()\n  if met_ferryman == true {\n";
        dialogue(4);
        out += "  }\n";
    }

    void note() {
        out += "  /* a note for the writers: ";
        for (uint32_t i = 0, count = between(3, 12); i < count; ++i) {
            out += any(words);
            out += ' ';
        }
        out += "*/\n  wait seconds(1)\n";
    }

    void declarations() {
        out +=
            "// A generated story of many scenes, for speed measurements.\n"
            "var gold = 10\n"
            "var met_ferryman = false\n"
            "enum Mood { calm, angry = 2, afraid }\n"
            "function give(Item, Number)\n";
        for (std::string_view actor : cast) {
            out += "actor ";
            out += actor;
            out += " { name = \"";
            out += static_cast<char>(actor[0] - 'a' + 'A');
            out += actor.substr(1);
            out += "\", mood = Mood.calm, trust = 0 }\n";
        }
    }

    // Five to fifteen statements, then a jump to the next scene, or back to the first once the
    // script has reached `target_bytes`. Returns whether this was the last scene.
    bool scene(uint32_t scene_number, std::size_t target_bytes) {
        out += "sorn scene_";
        number(scene_number);
        out += " {\n";
        for (uint32_t i = 0, count = between(5, 15); i < count; ++i) {
            uint32_t roll = pick(100);
            if (roll < 55) {
                dialogue(2);
            } else if (roll < 75) {
                dialogue_with_options();
            } else if (roll < 85) {
                action();
            } else if (roll < 92) {
                if_block();
            } else {
                note();
            }
        }
        bool last = out.size() >= target_bytes;
        out += "  jump scene_";
        number(last ? 1 : scene_number + 1);
        out += "\n}\n";
        return last;
    }
};

}  // namespace bigscene_detail

// A script of at least `approximate_bytes` (the last scene is finished): a few declarations, then
// scenes. The same arguments give the same bytes.
inline std::string generate_bigscene(std::size_t approximate_bytes, uint32_t seed = 1) {
    bigscene_detail::Writer writer;
    writer.random.seed(seed);
    writer.out.reserve(approximate_bytes + 4096);
    writer.declarations();
    uint32_t number = 1;
    while (!writer.scene(number, approximate_bytes))
        ++number;
    return std::move(writer.out);
}

}  // namespace quillow_bench
