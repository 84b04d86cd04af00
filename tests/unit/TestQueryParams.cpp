/*
 * Checks that QueryParams::Parse turns each named marker ":name" in SQL into a positional "?" and
 * returns the names in the order they appear. Markers inside quoted strings, backtick names and
 * comments are left as they are. Each Case row holds the input SQL, the SQL expected back and the
 * expected names. The parameterized test runs Parse once per row and compares both outputs.
 */
#include "db/QueryParams.h"

#include <gtest/gtest.h>

namespace {

// One table row; expectedNames keeps repeats, so a marker used twice yields its name twice.
struct Case {
    const char* what;
    QString sql;
    QString expectedSql;
    QStringList expectedNames;
};

class TestQueryParams : public ::testing::TestWithParam<Case> { };

// A row fails if either the rewritten text or the name list differs, so a marker skipped inside a
// literal must also be missing from the names.
TEST_P(TestQueryParams, ReplacesMarkersOutsideLiteralsAndComments)
{
    const Case& c = GetParam();
    const QueryParams::Parsed parsed = QueryParams::Parse(c.sql);
    EXPECT_EQ(parsed.sql, c.expectedSql);
    EXPECT_EQ(parsed.names, c.expectedNames);
}

// Read together, the rows show the grammar. "::" becomes one literal ":" and ":=" is no marker. A
// lone ":" at the end stays. An unclosed literal or comment swallows the rest of the text, so no
// names come from it. "--" opens a comment only when a blank follows it. Names may hold non-ASCII
// letters.
const Case cases[] = {
    {"one marker",
     "SELECT COUNT(*) FROM Redurero.logdata WHERE dbname = :dbName",
     "SELECT COUNT(*) FROM Redurero.logdata WHERE dbname = ?",
     {"dbName"}},
    {"markers in a list",
     "INSERT INTO t (a, b) VALUES (:dbName,:branch_Name2)",
     "INSERT INTO t (a, b) VALUES (?,?)",
     {"dbName", "branch_Name2"}},
    {"repeated name", "SELECT :a, :b, :a", "SELECT ?, ?, ?", {"a", "b", "a"}},
    {"no markers", "SHOW DATABASES LIKE 'zorvsoftdb%'", "SHOW DATABASES LIKE 'zorvsoftdb%'", {}},
    {"inside a string literal", "SELECT ':x', :y", "SELECT ':x', ?", {"y"}},
    {"doubled quote in a literal", "SELECT 'it''s :x', :y", "SELECT 'it''s :x', ?", {"y"}},
    {"backslash-escaped quote in a literal", R"(SELECT 'a\' :x', :y)", R"(SELECT 'a\' :x', ?)", {"y"}},
    {"double-quoted string", R"(SELECT ":x", :y)", R"(SELECT ":x", ?)", {"y"}},
    {"backticks, where a backslash does not escape", R"(SELECT `a\`, `b:c`, :y)", R"(SELECT `a\`, `b:c`, ?)", {"y"}},
    {"dash comment", "SELECT 1 -- :x\n, :y", "SELECT 1 -- :x\n, ?", {"y"}},
    {"two dashes without a blank are no comment", "SELECT 1--:x", "SELECT 1--?", {"x"}},
    {"hash comment", "SELECT 1 # :x\n, :y", "SELECT 1 # :x\n, ?", {"y"}},
    {"block comment", "SELECT /* :x */ :y", "SELECT /* :x */ ?", {"y"}},
    {"\"/*/\" does not close a comment", "SELECT /*/ :x */ :y", "SELECT /*/ :x */ ?", {"y"}},
    {"comment running to the end", "SELECT 1 /* :x", "SELECT 1 /* :x", {}},
    {"double colon is a literal colon", "SELECT a::b, :c", "SELECT a:b, ?", {"c"}},
    {"assignment colon", "SET @v := :value", "SET @v := ?", {"value"}},
    {"lone colon at the end", "SELECT :", "SELECT :", {}},
    {"unterminated literal", "SELECT ':x", "SELECT ':x", {}},
    {"non-ASCII name", QString::fromUtf8("SELECT :n\u00e4me"), "SELECT ?", {QString::fromUtf8("n\u00e4me")}},
};

// Tests are named "Case0", "Case1" and so on by index, because gtest test names allow only
// letters, digits and underscores, and the descriptions hold blanks and quotes.
INSTANTIATE_TEST_SUITE_P(Cases, TestQueryParams, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return "Case" + std::to_string(info.index);
                         });

}
