/*
 * Checks how OptionGroups::Group sorts option lines into sections by the bracketed name that opens
 * a line. Each row gives the lines and the exact sections expected, including their order and the
 * index of each line in the input.
 */
#include "options/OptionGroups.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qw {
namespace {

using Section = OptionGroups::Section;

struct GroupCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    std::vector<std::string> lines;
    std::vector<Section> groups;
};

class OptionGroupsGroup : public ::testing::TestWithParam<GroupCase> {};

TEST_P(OptionGroupsGroup, GroupsLinesUnderTheirMods) {
    EXPECT_EQ(OptionGroups::Group(GetParam().lines), GetParam().groups);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, OptionGroupsGroup,
    ::testing::Values(
        GroupCase{"the_example",
                  {"plain", "[Mod A] speed=2", "  indented", "->arrow", "[Mod A]volume=3", "other"},
                  {{"Global", {{0, "plain"}, {5, "other"}}},
                   {"Mod A", {{1, "speed=2"}, {2, "  indented"}, {3, "->arrow"}, {4, "volume=3"}}}}},
        GroupCase{"no_global_when_every_line_has_a_mod",
                  {"[A] x", "[B] y", "\tz"},
                  {{"A", {{0, "x"}}}, {"B", {{1, "y"}, {2, "\tz"}}}}},
        GroupCase{"a_header_naming_global_joins_the_first_group",
                  {"a", "[B] b", "[Global] c"},
                  {{"Global", {{0, "a"}, {2, "c"}}}, {"B", {{1, "b"}}}}},
        GroupCase{"blanks_inside_the_brackets_and_unicode_white_space",
                  {"\xE3\x80\x80 [ \xC2\xA0Mod\xE2\x80\x83]\xE2\x80\x83opt", "\xC2\xA0more"},
                  {{"Mod", {{0, "opt"}, {1, "\xC2\xA0more"}}}}},
        GroupCase{"names_are_case_sensitive",
                  {"[a] 1", "[A] 2", "[a] 3"},
                  {{"a", {{0, "1"}, {2, "3"}}}, {"A", {{1, "2"}}}}},
        GroupCase{"an_indent_at_the_start_belongs_to_global",
                  {"  x", "[] y", "[M]"},
                  {{"Global", {{0, "  x"}, {1, "[] y"}}}, {"M", {{2, ""}}}}},
        GroupCase{"no_lines", {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qw
