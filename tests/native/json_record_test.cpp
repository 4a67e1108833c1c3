// The JSON value, its reading errors, the writer and the record descriptions that drive them.
#include "support/json_number.h"
#include "support/record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tarnwick {

namespace {

// Fixture enum for the enumeration tests. Its describe overload below maps it to lower-case names,
// and unknown-variant messages list those names in this order.
enum class Colour {
    Red,
    Green,
    Blue,
};

// Found by overload on json::Tag<Colour>. The tests expect names to match exactly and
// case-sensitively, so "Green" is refused while "green" reads.
constexpr auto describe(json::Tag<Colour>)
{
    return json::enumeration<Colour>("Colour", { { "red", Colour::Red }, { "green", Colour::Green }, { "blue", Colour::Blue } });
}

// Nested record fixture. Because note is optional, the object form may leave it out, but the array
// form still needs both elements.
struct Inner {
    std::string name;
    std::optional<std::string> note;
};

// The field order here fixes each field's position in the array form and the key order when
// writing, so "name" comes before "note".
constexpr auto describe(json::Tag<Inner>)
{
    return json::record("Inner",
        json::field("name", &Inner::name),
        json::field("note", &Inner::note));
}

// One field of every kind.
struct Sample {
    std::string text;
    // Reading enforces the narrow range: 255 reads, while 256 fails with an "expected u8" value
    // error.
    std::uint8_t small { 0 };
    std::uint32_t count { 0 };
    std::uint64_t id { 0 };
    std::int64_t offset { 0 };
    double rating { 0 };
    bool flag { false };
    std::vector<std::string> words;
    std::optional<Inner> inner;
    std::vector<Inner> inners;
    std::map<std::string, std::uint32_t> counts;
    // This default is what the writer emits as "red" when a test leaves the field untouched.
    Colour colour { Colour::Red };
};

// There are twelve fields, so array-form errors say "with 12 elements" and field_names<Sample>()
// starts with "text". Writing also follows this order, not alphabetical order.
constexpr auto describe(json::Tag<Sample>)
{
    return json::record("Sample",
        json::field("text", &Sample::text),
        json::field("small", &Sample::small),
        json::field("count", &Sample::count),
        json::field("id", &Sample::id),
        json::field("offset", &Sample::offset),
        json::field("rating", &Sample::rating),
        json::field("flag", &Sample::flag),
        json::field("words", &Sample::words),
        json::field("inner", &Sample::inner),
        json::field("inners", &Sample::inners),
        json::field("counts", &Sample::counts),
        json::field("colour", &Sample::colour));
}

// A one-field record, used to check that the length message uses the singular "1 element".
struct Single {
    std::string only;
};

constexpr auto describe(json::Tag<Single>)
{
    return json::record("Single", json::field("only", &Single::only));
}

// Every field keeps its default when missing.
struct Lenient {
    // Default for a defaulted_field. It survives when the member is absent, when the array form
    // stops early, and in read_lenient when the member fails to read.
    std::vector<std::string> first { "kept" };
    std::uint32_t second { 7 };
};

// Both fields are defaulted, so "{}" and "[]" read and keep {"kept"} and 7. A present null is not
// treated as missing.
constexpr auto describe(json::Tag<Lenient>)
{
    return json::record("Lenient",
        json::defaulted_field("first", &Lenient::first),
        json::defaulted_field("second", &Lenient::second));
}

// On a parse failure this records a non-fatal test failure and returns a default Value, so the
// test keeps running and any later read reports its own error too.
json::Value parsed(std::string_view text)
{
    auto result = json::parse(text);
    if (!result) {
        ADD_FAILURE() << "does not parse: " << text << ": " << result.error();
        return {};
    }
    return std::move(result).value();
}

// Turns a read result into one string, "(read)" on success or the error text otherwise, so a
// single table can hold both passing and failing rows.
template<typename T>
std::string read_error(std::string_view text, json::ReadOptions options = {})
{
    auto result = json::read<T>(parsed(text), options);
    if (result.ok())
        return "(read)";
    return result.error();
}

// Lists all twelve Sample keys in field order. rating is given as the integer 5, which reads into
// the double and is written back as 5.0.
constexpr std::string_view SAMPLE_OBJECT = R"({"text":"t","small":1,"count":2,"id":3,"offset":-4,"rating":5,"flag":true,)"
                                           R"("words":["a"],"inner":null,"inners":[],"counts":{},"colour":"red"})";

// format_float gives the shortest text that round-trips, and a whole number always keeps ".0".
// Plain notation is used from 1e-5 up to 1e15, e.g. 0.00001234 and 1000000000000000.0. Beyond that
// it switches to an exponent with no plus sign or padding, e.g. 1e16 and 1e-6.
TEST(FormatFloat, ShortestRoundTripWithDecimalPoint)
{
    struct Row {
        double value;
        std::string_view text;
    };
    Row const rows[] = {
        { 1.5, "1.5" },
        { 12.0, "12.0" },
        { 12.5, "12.5" },
        { 0.1, "0.1" },
        { 0.0, "0.0" },
        { -0.0, "-0.0" },
        { -2.25, "-2.25" },
        { 100.0, "100.0" },
        { 1e15, "1000000000000000.0" },
        { 1e16, "1e16" },
        { 1.8446744073709552e19, "1.8446744073709552e19" },
        { 0.0001, "0.0001" },
        { 0.00001234, "0.00001234" },
        { 1e-6, "1e-6" },
        { 1.5e-7, "1.5e-7" },
        { 123456.789, "123456.789" },
        { 5e-324, "5e-324" },
        { 1.7976931348623157e308, "1.7976931348623157e308" },
    };
    for (auto const& row : rows) {
        // Labels any failure with the row's expected text, because the loop otherwise gives no
        // hint which row broke.
        SCOPED_TRACE(row.text);
        EXPECT_EQ(json::format_float(row.value), row.text);
    }
}

// The parsed object keeps every member in source order, repeats included. find returns the last
// match, so "b" gives 3 rather than 1.
TEST(JsonParse, KeepsMembersInOrderWithRepeatedKeys)
{
    auto const value = parsed(R"( {"b":1,"a":2,"b":3} )");
    auto const& members = value.as_object();
    ASSERT_EQ(members.size(), 3u);
    EXPECT_EQ(members[0].key, "b");
    EXPECT_EQ(members[1].key, "a");
    EXPECT_EQ(members[2].key, "b");
    // find hands back a pointer, and a null pointer means the key is absent, as the check for "c"
    // shows.
    ASSERT_NE(value.find("b"), nullptr);
    EXPECT_EQ(value.find("b")->as_unsigned(), 3u);
    EXPECT_EQ(value.find("c"), nullptr);
}

// Kind follows the text and the range. A non-negative integer that fits u64 is Unsigned, and one
// past the maximum becomes Float. A negative integer that fits i64 is Signed, and one beyond
// becomes Float. "-0" is Float, which keeps its sign. Any fraction or exponent gives Float even
// when the value is whole.
TEST(JsonParse, NumberKinds)
{
    struct Row {
        std::string_view text;
        json::Value::Kind kind;
    };
    Row const rows[] = {
        { "0", json::Value::Kind::Unsigned },
        { "18446744073709551615", json::Value::Kind::Unsigned },
        { "18446744073709551616", json::Value::Kind::Float },
        { "-1", json::Value::Kind::Signed },
        { "-9223372036854775808", json::Value::Kind::Signed },
        { "-9223372036854775809", json::Value::Kind::Float },
        { "-0", json::Value::Kind::Float },
        { "12.0", json::Value::Kind::Float },
        { "1e2", json::Value::Kind::Float },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(parsed(row.text).kind(), row.kind);
    }
}

// Each row must fail: empty or blank text, two values, a trailing comma, an unclosed object, an
// ill-formed byte in a string, a lone surrogate escape, a number too large for a double, a cut-off
// literal, bytes before the object, and nesting one level too deep.
TEST(JsonParse, RefusesWhatIsNotOneJsonValue)
{
    // This makes MAX_NESTING_DEPTH + 1 nested arrays. The check on deepest below shows that
    // exactly MAX_NESTING_DEPTH levels are still accepted.
    std::string const deep = std::string(json::MAX_NESTING_DEPTH + 1, '[') + std::string(json::MAX_NESTING_DEPTH + 1, ']');
    std::string_view const rows[] = {
        "",
        "   ",
        "{} {}",
        "[1,]",
        "{\"a\":1",
        "\"\xff\"",
        "\"\\ud800\"",
        "1e400",
        "nul",
        "\xEF\xBB\xBF{}",
        deep,
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row);
        EXPECT_FALSE(json::parse(row).ok());
    }
    std::string const deepest = std::string(json::MAX_NESTING_DEPTH, '[') + std::string(json::MAX_NESTING_DEPTH, ']');
    EXPECT_TRUE(json::parse(deepest).ok());
}

TEST(JsonParse, ErrorTextSaysWhere)
{
    // The colon is missing, so the parser stops at the 1. Counting from 1, that is column 6: '{'
    // is 1, the quote 2, 'a' 3, the quote 4, the space 5.
    auto const result = json::parse("{\"a\" 1}");
    ASSERT_FALSE(result.ok());
    auto const& message = result.error();
    // rfind with position 0 only checks the prefix, so any detail after the position does not
    // matter.
    EXPECT_EQ(message.rfind("parse error at line 1, column 6", 0), 0u) << message;
}

TEST(JsonErrors, UnexpectedValuesAreNamed)
{
    struct Row {
        std::string_view json;
        std::string_view expected;
    };
    Row const rows[] = {
        { "5", "integer `5`" },
        { "-5", "integer `-5`" },
        { "1.5", "floating point `1.5`" },
        { "12.0", "floating point `12.0`" },
        { "-0", "floating point `-0.0`" },
        { "18446744073709551616", "floating point `1.8446744073709552e19`" },
        { R"("abc")", R"(string "abc")" },
        { R"("a\"b\\c\nd\te\u0001f")", R"(string "a\"b\\c\nd\te\u{1}f")" },
        { R"("héllo ✓")", R"(string "héllo ✓")" },
        { "true", "boolean `true`" },
        { "false", "boolean `false`" },
        { "null", "null" },
        { "[1]", "sequence" },
        { "{}", "map" },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.json);
        EXPECT_EQ(json::describe_unexpected(parsed(row.json)), row.expected);
    }
}

// An "invalid type" error means the JSON kind is wrong. An "invalid value" error means an integer
// is the right kind but out of range. So -1 as u64 is a value error, while 1e2 parsed as Float is
// a type error even though it is whole. A null is refused for a plain string but accepted for an
// optional one.
TEST(JsonRead, ScalarMismatches)
{
    auto const cases = std::vector<std::pair<std::string, std::string>> {
        { read_error<std::string>("5"), "invalid type: integer `5`, expected a string" },
        { read_error<std::string>("null"), "invalid type: null, expected a string" },
        { read_error<bool>("\"true\""), "invalid type: string \"true\", expected a boolean" },
        { read_error<bool>("1"), "invalid type: integer `1`, expected a boolean" },
        { read_error<std::uint64_t>("-1"), "invalid value: integer `-1`, expected u64" },
        { read_error<std::uint64_t>("1.5"), "invalid type: floating point `1.5`, expected u64" },
        { read_error<std::uint64_t>("1e2"), "invalid type: floating point `100.0`, expected u64" },
        { read_error<std::uint64_t>("18446744073709551616"), "invalid type: floating point `1.8446744073709552e19`, expected u64" },
        { read_error<std::uint64_t>("\"12\""), "invalid type: string \"12\", expected u64" },
        { read_error<std::uint64_t>("18446744073709551615"), "(read)" },
        { read_error<std::uint32_t>("4294967296"), "invalid value: integer `4294967296`, expected u32" },
        { read_error<std::uint32_t>("4294967295"), "(read)" },
        { read_error<std::uint32_t>("90.5"), "invalid type: floating point `90.5`, expected u32" },
        { read_error<std::uint8_t>("256"), "invalid value: integer `256`, expected u8" },
        { read_error<std::int64_t>("9223372036854775808"), "invalid value: integer `9223372036854775808`, expected i64" },
        { read_error<std::int64_t>("-9223372036854775808"), "(read)" },
        { read_error<double>("\"1\""), "invalid type: string \"1\", expected f64" },
        { read_error<double>("8"), "(read)" },
        { read_error<std::vector<std::string>>("{}"), "invalid type: map, expected a sequence" },
        { read_error<std::vector<std::string>>("[\"a\",2]"), "invalid type: integer `2`, expected a string" },
        { read_error<std::vector<std::string>>("[]"), "(read)" },
        { read_error<std::map<std::string, std::uint32_t>>("[]"), "invalid type: sequence, expected a map" },
        { read_error<std::map<std::string, std::uint32_t>>(R"({"a":-1})"), "invalid value: integer `-1`, expected u32" },
        { read_error<std::optional<std::string>>("null"), "(read)" },
        { read_error<std::optional<std::string>>("1"), "invalid type: integer `1`, expected a string" },
    };
    for (auto const& [actual, expected] : cases)
        EXPECT_EQ(actual, expected);
}

// A double accepts Unsigned and Signed values and converts them, so 8 reads as 8.0 and -3 as -3.0.
TEST(JsonRead, FloatsTakeIntegersAsTheirValue)
{
    auto const rating = json::read<double>(parsed("8"));
    ASSERT_TRUE(rating.ok());
    EXPECT_EQ(rating.value(), 8.0);
    auto const negative = json::read<double>(parsed("-3"));
    ASSERT_TRUE(negative.ok());
    EXPECT_EQ(negative.value(), -3.0);
}

TEST(JsonRead, MapKeepsTheLastOfRepeatedKeys)
{
    // For maps, both options keep the last value of a repeated key. Duplicates::Refuse makes no
    // difference here, unlike with records.
    for (auto duplicates : { json::Duplicates::LastWins, json::Duplicates::Refuse }) {
        auto const counts = json::read<std::map<std::string, std::uint32_t>>(parsed(R"({"a":1,"b":2,"a":3})"), { duplicates });
        ASSERT_TRUE(counts.ok());
        EXPECT_EQ(counts.value(), (std::map<std::string, std::uint32_t> { { "a", 3 }, { "b", 2 } }));
    }
}

// The object form ignores member order and unknown members such as "extra". It reads the enum from
// a single-key map, leaves a missing optional as nullopt, and lets one element of a sequence use
// the array form ["z",null] while its neighbour is an object.
TEST(JsonRecord, ObjectFormReadsEveryKind)
{
    auto const result = json::read<Sample>(parsed(R"({"colour":{"blue":null},"extra":[{"x":1}],"text":"t","small":255,)"
                                                  R"("count":4294967295,"id":18446744073709551615,"offset":-9,"rating":7.25,)"
                                                  R"("flag":true,"words":["a","b"],"inner":{"name":"n"},)"
                                                  R"("inners":[{"name":"x","note":"y"},["z",null]],"counts":{"w":3}})"));
    ASSERT_TRUE(result.ok()) << result.error();
    auto const& sample = result.value();
    EXPECT_EQ(sample.text, "t");
    EXPECT_EQ(sample.small, 255);
    EXPECT_EQ(sample.count, 4294967295u);
    EXPECT_EQ(sample.id, 18446744073709551615u);
    EXPECT_EQ(sample.offset, -9);
    EXPECT_EQ(sample.rating, 7.25);
    EXPECT_TRUE(sample.flag);
    EXPECT_EQ(sample.words, (std::vector<std::string> { "a", "b" }));
    ASSERT_TRUE(sample.inner.has_value());
    EXPECT_EQ(sample.inner->name, "n");
    EXPECT_FALSE(sample.inner->note.has_value());
    ASSERT_EQ(sample.inners.size(), 2u);
    EXPECT_EQ(sample.inners[0].note, "y");
    EXPECT_EQ(sample.inners[1].name, "z");
    EXPECT_FALSE(sample.inners[1].note.has_value());
    EXPECT_EQ(sample.counts.at("w"), 3u);
    EXPECT_EQ(sample.colour, Colour::Blue);
}

TEST(JsonRecord, ReadingErrors)
{
    struct Row {
        std::string_view json;
        std::string_view error;
    };
    // A missing field is named in field order: "text" is checked first, and once words and text
    // are present, "small" is next. The array form must have exactly twelve elements. Elements are
    // read before the count is checked, so ["t",256] reports the u8 error, and a thirteen-element
    // array with "pink" reports the variant error before the excess.
    Row const rows[] = {
        { "{}", "missing field `text`" },
        { R"({"words":[],"text":"t"})", "missing field `small`" },
        { R"({"text":5})", "invalid type: integer `5`, expected a string" },
        { R"({"text":null})", "invalid type: null, expected a string" },
        // A present member of the wrong type is reported before a missing one, whatever its place.
        { R"({"colour":"Red"})", "unknown variant `Red`, expected one of `red`, `green`, `blue`" },
        { R"({"inner":{"note":"x"}})", "missing field `name`" },
        { R"({"inners":[{"name":"a"},["b"]]})", "invalid length 1, expected struct Inner with 2 elements" },
        { R"({"inners":{}})", "invalid type: map, expected a sequence" },
        { "5", "invalid type: integer `5`, expected struct Sample" },
        { "\"x\"", "invalid type: string \"x\", expected struct Sample" },
        { "null", "invalid type: null, expected struct Sample" },
        { "[]", "invalid length 0, expected struct Sample with 12 elements" },
        { R"(["t",1,2,3])", "invalid length 4, expected struct Sample with 12 elements" },
        { R"(["t",256])", "invalid value: integer `256`, expected u8" },
        { R"(["t",1,2,3,-4,5,true,["a"],null,[],{},"red",0])", "invalid length 13, expected fewer elements in array" },
        { R"(["t",1,2,3,-4,5,true,["a"],null,[],{},"red"])", "(read)" },
        { R"(["t",1,2,3,-4,5,true,["a"],null,[],{},"pink",0])", "unknown variant `pink`, expected one of `red`, `green`, `blue`" },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.json);
        EXPECT_EQ(read_error<Sample>(row.json), row.error);
    }
    // With one field the message says "element" in the singular. An array that is too long gets
    // the same "fewer elements" wording as with Sample.
    EXPECT_EQ(read_error<Single>("[]"), "invalid length 0, expected struct Single with 1 element");
    EXPECT_EQ(read_error<Single>(R"(["a","b"])"), "invalid length 2, expected fewer elements in array");
}

// In object form a missing note is allowed. In array form every position counts, so ["a"] is one
// element short even though the last field is optional.
TEST(JsonRecord, OptionalFieldsAreRequiredInArrayForm)
{
    EXPECT_EQ(read_error<Inner>(R"({"name":"a"})"), "(read)");
    EXPECT_EQ(read_error<Inner>(R"({"name":"a","note":null})"), "(read)");
    EXPECT_EQ(read_error<Inner>(R"(["a",null])"), "(read)");
    EXPECT_EQ(read_error<Inner>(R"(["a"])"), "invalid length 1, expected struct Inner with 2 elements");
}

// A defaulted field may be missing from an object, and an array may stop early. A present value
// replaces the default outright, so [] gives an empty vector rather than {"kept"}. Too many
// elements or a present null still fail.
TEST(JsonRecord, DefaultedFieldsKeepTheirDefaults)
{
    struct Row {
        std::string_view json;
        std::vector<std::string> first;
        std::uint32_t second;
    };
    Row const rows[] = {
        { "{}", { "kept" }, 7 },
        { R"({"second":2})", { "kept" }, 2 },
        { "[]", { "kept" }, 7 },
        { R"([["x"]])", { "x" }, 7 },
        { R"([[],3])", {}, 3 },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.json);
        auto const result = json::read<Lenient>(parsed(row.json));
        ASSERT_TRUE(result.ok()) << result.error();
        EXPECT_EQ(result.value().first, row.first);
        EXPECT_EQ(result.value().second, row.second);
    }
    EXPECT_EQ(read_error<Lenient>(R"([[],3,4])"), "invalid length 3, expected fewer elements in array");
    EXPECT_EQ(read_error<Lenient>(R"({"first":null})"), "invalid type: null, expected a sequence");
}

// By default the last repeated member wins, and earlier copies are never read, so a bad first
// value goes unnoticed. Refuse reports "duplicate field" only for known fields, and only once a
// well-typed first copy has been read. Unknown repeats like "x" pass, and nested records refuse
// too.
TEST(JsonRecord, RepeatedMembers)
{
    auto const last = json::read<Inner>(parsed(R"({"name":"a","note":"n","name":"b"})"));
    ASSERT_TRUE(last.ok());
    EXPECT_EQ(last.value().name, "b");
    // The first of two is not read at all when a later one replaces it.
    EXPECT_EQ(read_error<Inner>(R"({"name":5,"name":"b"})"), "(read)");
    EXPECT_EQ(read_error<Inner>(R"({"name":"a","name":5})"), "invalid type: integer `5`, expected a string");

    // Brace-initialises the ReadOptions with Refuse as its first member. read_error passes it
    // through to json::read.
    json::ReadOptions const refuse { json::Duplicates::Refuse };
    EXPECT_EQ(read_error<Inner>(R"({"name":"a","note":"n","name":"b"})", refuse), "duplicate field `name`");
    EXPECT_EQ(read_error<Inner>(R"({"name":"a","x":1,"x":2})", refuse), "(read)");
    EXPECT_EQ(read_error<Inner>(R"({"name":5,"name":"b"})", refuse), "invalid type: integer `5`, expected a string");
    EXPECT_EQ(read_error<Sample>(R"({"inners":[{"name":"a","name":"b"}]})", refuse), "duplicate field `name`");
}

// An enum reads from a name string or from a map with a single key whose value is null, which the
// errors call "unit". Names are case-sensitive, and the empty string is just another unknown name.
// A map with no keys or two distinct keys is refused. Two copies of the same key count as one key
// unless Duplicates::Refuse is set.
TEST(JsonEnum, NamesAndSingleKeyMaps)
{
    struct Row {
        std::string_view json;
        std::string_view error;
    };
    Row const rows[] = {
        { R"("green")", "(read)" },
        { R"({"green":null})", "(read)" },
        { R"("Green")", "unknown variant `Green`, expected one of `red`, `green`, `blue`" },
        { R"("")", "unknown variant ``, expected one of `red`, `green`, `blue`" },
        { R"({"Green":null})", "unknown variant `Green`, expected one of `red`, `green`, `blue`" },
        { R"({})", "invalid value: map, expected map with a single key" },
        { R"({"red":null,"green":null})", "invalid value: map, expected map with a single key" },
        { R"({"green":null,"green":null})", "(read)" },
        { R"({"green":5})", "invalid type: integer `5`, expected unit" },
        { R"({"green":{}})", "invalid type: map, expected unit" },
        { "5", "invalid type: integer `5`, expected string or map" },
        { "null", "invalid type: null, expected string or map" },
        { R"(["green"])", "invalid type: sequence, expected string or map" },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.json);
        EXPECT_EQ(read_error<Colour>(row.json), row.error);
    }
    EXPECT_EQ(read_error<Colour>(R"({"green":null,"green":null})", { json::Duplicates::Refuse }),
        "invalid value: map, expected map with a single key");
}

// The variant list is worded by count: one name is "expected `a`", two are joined by "or", and
// three or more use "one of" as in the Colour errors.
TEST(JsonEnum, ListsOneOrTwoVariants)
{
    std::string_view const one[] = { "a" };
    std::string_view const two[] = { "a", "b" };
    EXPECT_EQ(json::unknown_variant("x", one).message(), "unknown variant `x`, expected `a`");
    EXPECT_EQ(json::unknown_variant("x", two).message(), "unknown variant `x`, expected `a` or `b`");
}

TEST(JsonWrite, EveryKeyInFieldOrder)
{
    Sample sample;
    sample.text = "q\"\\\n\x01/é";
    sample.small = 100;
    sample.count = 4294967295u;
    sample.id = 18446744073709551615u;
    sample.offset = -2;
    sample.rating = 7;
    sample.flag = true;
    sample.words = { "a", "b" };
    sample.inners = { Inner { "x", "y" }, Inner { "z", std::nullopt } };
    sample.counts = { { "b", 2 }, { "a", 1 } };
    sample.colour = Colour::Green;
    EXPECT_EQ(json::to_json(sample),
        R"({"text":"q\"\\\n\u0001/é","small":100,"count":4294967295,"id":18446744073709551615,"offset":-2,)"
        R"("rating":7.0,"flag":true,"words":["a","b"],"inner":null,"inners":[{"name":"x","note":"y"},)"
        R"({"name":"z","note":null}],"counts":{"a":1,"b":2},"colour":"green"})");
}

// Each ill-formed byte, and a truncated trailing sequence, is replaced by the same three-byte
// sequence instead of failing the write.
TEST(JsonWrite, IllFormedTextIsWrittenLossily)
{
    EXPECT_EQ(json::to_json(std::string("a\xff" "b\xc3")), "\"a\xEF\xBF\xBD" "b\xEF\xBF\xBD\"");
}

// These rows check the copying of plain runs between escapes: escapes at the start, at the end or
// adjacent, multi-byte characters next to escapes, and replacement bytes just before a quote or at
// the very end.
TEST(JsonWrite, EscapesAtTheEdgesOfUnescapedRuns)
{
    struct Row {
        char const* name;
        std::string text;
        std::string json;
    };
    std::vector<Row> const rows {
        { "empty", "", R"("")" },
        { "nothing to escape", "ab c/é", R"("ab c/é")" },
        { "escape first", "\"ab", R"("\"ab")" },
        { "escape last", "ab\\", R"("ab\\")" },
        { "only escapes", "\"\\\n", R"("\"\\\n")" },
        { "a run between escapes", "\tab\r", R"("\tab\r")" },
        { "every short escape", "\b\f\n\r\t", R"("\b\f\n\r\t")" },
        { "lowest and highest control characters", std::string("\0a\x1f", 3), R"("\u0000a\u001f")" },
        { "delete is no control character", "a\x7f", "\"a\x7f\"" },
        { "two-byte character before an escape", "é\"", R"("é\"")" },
        { "three-byte character after an escape", "\n€", R"("\n€")" },
        { "four-byte character at the end", "a\U0001F600", "\"a\U0001F600\"" },
        { "ill-formed byte before a quote", "a\xff\"", "\"a\xEF\xBF\xBD\\\"\"" },
        { "truncated character at the end", "a\n\xe2\x82", "\"a\\n\xEF\xBF\xBD\"" },
        { "ill-formed byte after a character beyond ASCII", "é\"\xff", "\"é\\\"\xEF\xBF\xBD\"" },
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(json::to_json(row.text), row.json);
    }
}

// Infinities and NaN cannot be written as JSON numbers, so a double field holding one is written
// as null. Finite values still go through format_float.
TEST(JsonWrite, NonFiniteNumbersAreNull)
{
    for (double value : { std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), std::nan("") }) {
        Sample sample;
        sample.rating = value;
        auto const text = json::to_json(sample);
        EXPECT_NE(text.find(R"("rating":null)"), std::string::npos) << text;
    }
    EXPECT_EQ(json::to_json(std::vector<double> { 0.1, -0.0, 1e300 }), "[0.1,-0.0,1e300]");
}

// Reads a record, writes it, reads the text back with read_text, and writes again. Both writes
// must match exactly, so no field gains or loses anything on the round trip.
TEST(JsonWrite, WrittenRecordsReadBack)
{
    auto const original = json::read<Sample>(parsed(SAMPLE_OBJECT));
    ASSERT_TRUE(original.ok()) << original.error();
    auto const text = json::to_json(original.value());
    EXPECT_EQ(text, R"({"text":"t","small":1,"count":2,"id":3,"offset":-4,"rating":5.0,"flag":true,)"
                    R"("words":["a"],"inner":null,"inners":[],"counts":{},"colour":"red"})");
    auto const again = json::read_text<Sample>(text);
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_EQ(json::to_json(again.value()), text);
}

TEST(JsonWrite, IndentedLayout)
{
    Sample sample;
    sample.text = "a\n";
    sample.words = { "x", "y" };
    sample.inners = { Inner { "n", std::nullopt } };
    sample.counts = { { "c", 3 } };
    // Indent { n } puts each member or element on its own line, nested n spaces per level, with ":
    // " after a key. Empty arrays stay as [] on one line, and a lone scalar is written as if there
    // were no indent.
    EXPECT_EQ(json::to_json(sample, json::Indent { 2 }),
        "{\n"
        "  \"text\": \"a\\n\",\n"
        "  \"small\": 0,\n"
        "  \"count\": 0,\n"
        "  \"id\": 0,\n"
        "  \"offset\": 0,\n"
        "  \"rating\": 0.0,\n"
        "  \"flag\": false,\n"
        "  \"words\": [\n"
        "    \"x\",\n"
        "    \"y\"\n"
        "  ],\n"
        "  \"inner\": null,\n"
        "  \"inners\": [\n"
        "    {\n"
        "      \"name\": \"n\",\n"
        "      \"note\": null\n"
        "    }\n"
        "  ],\n"
        "  \"counts\": {\n"
        "    \"c\": 3\n"
        "  },\n"
        "  \"colour\": \"red\"\n"
        "}");

    struct Row {
        std::string text;
        std::size_t spaces;
        std::string expected;
    };
    using Lists = std::vector<std::vector<std::string>>;
    Row const rows[] = {
        { json::to_json(std::vector<std::string> {}, json::Indent { 2 }), 2, "[]" },
        { json::to_json(Lists { {}, { "a" } }, json::Indent { 4 }), 4, "[\n    [],\n    [\n        \"a\"\n    ]\n]" },
        { json::to_json(std::map<std::string, Lists> { { "k", {} } }, json::Indent { 1 }), 1, "{\n \"k\": []\n}" },
        { json::to_json(std::string("plain"), json::Indent { 2 }), 2, "\"plain\"" },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.expected);
        EXPECT_EQ(row.text, row.expected);
    }
}

// read_lenient returns the record itself, not a result. Each member that fails keeps its own
// default while the others still read. The last repeated member decides even when it fails, so "x"
// gives 7, not 1. An array or a null as the whole value leaves every default.
TEST(JsonRecord, LenientReadKeepsTheDefaultOfEveryFieldThatDoesNotRead)
{
    struct Row {
        char const* text;
        std::vector<std::string> first;
        std::uint32_t second;
    };
    Row const rows[] = {
        { R"({"first":["a"],"second":3})", { "a" }, 3 },
        { R"({"second":3,"unknown":{}})", { "kept" }, 3 },
        { R"({"first":["a",1],"second":-3})", { "kept" }, 7 },
        { R"({"first":null,"second":4294967296})", { "kept" }, 7 },
        { R"({"second":1,"second":2})", { "kept" }, 2 },
        { R"({"second":1,"second":"x"})", { "kept" }, 7 },
        { R"([["a"],3])", { "kept" }, 7 },
        { "null", { "kept" }, 7 },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.text);
        auto const read = json::read_lenient<Lenient>(parsed(row.text));
        EXPECT_EQ(read.first, row.first);
        EXPECT_EQ(read.second, row.second);
    }
}

TEST(JsonWrite, MembersOneByOneInFieldOrder)
{
    std::vector<std::string> members;
    // write_members calls the callback once per field, in field order, with the field name and the
    // written JSON text of its value. Because of that, note shows up as null.
    json::write_members(Inner { "n", std::nullopt }, [&](std::string_view name, std::string const& value) {
        members.push_back(std::string(name) + "=" + value);
    });
    EXPECT_EQ(members, (std::vector<std::string> { "name=\"n\"", "note=null" }));
    // field_names lists every field name in field order, so for Sample it has twelve entries
    // starting with "text".
    EXPECT_EQ(json::field_names<Sample>().front(), "text");
    EXPECT_EQ(json::field_names<Sample>().size(), 12u);
}

// read_text parses and then reads. Whitespace around the value is allowed, but any other trailing
// text or empty input fails as a parse error before reading starts.
TEST(JsonReadText, ParseErrorsAndTrailingText)
{
    EXPECT_TRUE(json::read_text<Inner>(R"( {"name":"a"} )").ok());
    auto const trailing = json::read_text<Inner>(R"({"name":"a"} x)");
    ASSERT_FALSE(trailing.ok());
    EXPECT_EQ(trailing.error().rfind("parse error at line 1", 0), 0u) << trailing.error();
    EXPECT_FALSE(json::read_text<Inner>("").ok());
}

}

}
