// The benchmarks' bigscene scripts stand for a game's scenes: their figures mean something only
// while the scripts are valid and keep that shape.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory_resource>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "bench/bigscene_generator.hpp"
#include "quillow/lexer/lexer.hpp"
#include "quillow/locale_generator/walk.hpp"
#include "quillow/parser/parser.hpp"
#include "quillow/quillow.hpp"
#include "tests/parser_test_support.hpp"

namespace quillow {
namespace {

// What the sorn blocks of a script hold, counted over every statement at every depth.
struct Scene_Shape {
    std::size_t dialogues = 0;
    std::size_t dialogues_with_options = 0;
    std::size_t options = 0;
    std::size_t actions = 0;
    std::size_t if_blocks = 0;
    std::size_t nested_dialogues = 0;  // inside an option or an `if` block
    int deepest = 0;                   // 0: the statements of a sorn block
    std::set<std::string_view> scenes;
    std::vector<std::string_view> jumps;
};

void count_statement(const Statement_Sorn& statement, int depth, Scene_Shape& shape) {
    shape.deepest = std::max(shape.deepest, depth);
    const auto& node = statement.statement;
    if (const auto* dialogue = std::get_if<AST_Node_Statement_Sorn_Dialogue>(&node)) {
        ++shape.dialogues;
        if (depth > 0) ++shape.nested_dialogues;
        if (!dialogue->options.empty()) ++shape.dialogues_with_options;
        for (const AST_Node_Statement_Sorn_Dialogue_Option& option : dialogue->options) {
            ++shape.options;
            for (const Statement_Sorn& inner : option.statements)
                count_statement(inner, depth + 1, shape);
        }
    } else if (const auto* block = std::get_if<AST_Node_Statement_If>(&node)) {
        ++shape.if_blocks;
        for (const Statement_Sorn& inner : block->statements)
            count_statement(inner, depth + 1, shape);
    } else if (std::holds_alternative<AST_Node_Statement_Sorn_Action>(node)) {
        ++shape.actions;
    } else if (const auto* jump = std::get_if<AST_Node_Statement_Command_Jump>(&node)) {
        shape.jumps.push_back(jump->label);
    }
}

Scene_Shape shape_of(const Parser* parser) {
    Scene_Shape shape;
    for (const AST_Node_Declaration& declaration : parser->statements) {
        const auto* sorn = std::get_if<AST_Node_Assignment_Sorn>(&declaration);
        if (sorn == nullptr) continue;
        shape.scenes.insert(sorn->identifier);
        for (const Statement_Sorn& statement : sorn->statements)
            count_statement(statement, 0, shape);
    }
    return shape;
}

class BigsceneGenerator : public testing::Test {
protected:
    static void SetUpTestSuite() { initialize_environment(); }

    // The script's tree; a lexical or syntax error fails the test.
    const Parser* parse(const std::string& script) {
        auto [lexer, lexed] = lexer_create(script, {}, &memory);
        EXPECT_TRUE(lexed) << lexer->errors.size() << " lexical errors";
        auto [parser, parsed] = parser_create(lexer, &memory);
        EXPECT_TRUE(parsed) << test::render_errors(parser);
        EXPECT_EQ(test::render_errors(parser), "");
        return parser;
    }

    std::pmr::monotonic_buffer_resource memory;
};

TEST_F(BigsceneGenerator, ScriptsAreValidScenesWithHalfTheirLinesStamped) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        const std::string script = quillow_bench::generate_bigscene(256 << 10, seed);
        const Parser* parser = parse(script);

        // Short lines: the benchmarks' MB/s of these scripts compare with those of a real game's.
        const double bytes_per_token =
            static_cast<double>(script.size()) / static_cast<double>(parser->lexer->tokens.size());
        EXPECT_GE(bytes_per_token, 11.5);
        EXPECT_LE(bytes_per_token, 12.0);

        // Half of the dialogue lines and options have IDs, numbered 1, 2, 3... in source order.
        std::size_t lines = 0;
        std::vector<uint64_t> ids;
        quillow_locale_generator::walk_dialogues(parser->statements, [&](const auto& line) {
            ++lines;
            if (line.has_line_id) ids.push_back(line.id);
        });
        const double stamped = static_cast<double>(ids.size()) / static_cast<double>(lines);
        EXPECT_GE(stamped, 0.45);
        EXPECT_LE(stamped, 0.55);
        for (std::size_t i = 0; i < ids.size(); ++i)
            ASSERT_EQ(ids[i], i + 1) << "the " << i + 1 << "th ID";

        // Scenes of lines, options, actions and `if` blocks, one level deep.
        const Scene_Shape shape = shape_of(parser);
        EXPECT_GT(shape.scenes.size(), 50u);
        EXPECT_GT(shape.dialogues_with_options, shape.dialogues / 10);
        EXPECT_GE(shape.options, 2 * shape.dialogues_with_options);
        EXPECT_LE(shape.options, 4 * shape.dialogues_with_options);
        EXPECT_GT(shape.actions, shape.dialogues / 10);
        EXPECT_GT(shape.if_blocks, shape.dialogues / 20);
        EXPECT_GT(shape.nested_dialogues, shape.dialogues / 10);
        EXPECT_EQ(shape.deepest, 1);
        // Each scene ends in one jump, and every jump names a scene of the script.
        EXPECT_EQ(shape.jumps.size(), shape.scenes.size());
        for (std::string_view label : shape.jumps)
            EXPECT_TRUE(shape.scenes.contains(label)) << label;
    }
}

// A size of nothing still gives the declarations and one whole scene, which jumps to itself.
TEST_F(BigsceneGenerator, TheSizeIsReachedWithWholeScenesAndTheSeedDecidesTheBytes) {
    for (std::size_t size : {std::size_t{0}, std::size_t{1000}, std::size_t{256 << 10}}) {
        SCOPED_TRACE(size);
        const std::string script = quillow_bench::generate_bigscene(size, 4);
        EXPECT_GE(script.size(), size);
        EXPECT_LT(script.size(), size + 16384);
        EXPECT_TRUE(script.ends_with("  jump scene_1\n}\n"));
        parse(script);
    }
    EXPECT_EQ(quillow_bench::generate_bigscene(50'000, 9),
              quillow_bench::generate_bigscene(50'000, 9));
    EXPECT_NE(quillow_bench::generate_bigscene(50'000, 9),
              quillow_bench::generate_bigscene(50'000, 10));
}

}  // namespace
}  // namespace quillow
