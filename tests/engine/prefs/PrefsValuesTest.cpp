// Reading, writing, converting and deleting preference values, and the change listener.
#include "engine/prefs/PrefsTestFiles.h"
#include "engine/prefs/SqlitePrefs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

namespace gloam {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Kind = Prefs::Kind;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr int64_t kMaxInt = std::numeric_limits<int64_t>::max();
constexpr int64_t kMinInt = std::numeric_limits<int64_t>::min();

// Only the field that matches kind is read by Store and ExpectHolds; the others keep their
// defaults. A row therefore passes "" to reach whole, and "" and 0 to reach real.
struct StoredValue {
    const char* key;
    Kind kind;
    std::string text;
    int64_t whole = 0;
    double real = 0.0;
};

// The table is built once and handed out by reference, so the storing loop and the checking loops
// walk the same 17 rows. Keys must be distinct: a repeated key would overwrite the earlier row's
// value and make the key count come out below the row count.
const std::vector<StoredValue>& ValuesOfEveryKind() {
    using namespace std::string_literals;
    // The s suffix on the zero-byte row matters: "a\0b"s is a std::string of three characters,
    // while the plain literal would be converted through a char pointer and end at the zero,
    // leaving "a".
    static const std::vector<StoredValue> values = {
        {"plain text", Kind::Text, "hello"},
        {"empty text", Kind::Text, ""},
        {"text with a zero byte", Kind::Text, "a\0b"s},
        {"cyrillic text", Kind::Text, "Привет"},
        {"text that spells a number", Kind::Text, "42"},
        {"a megabyte of text", Kind::Text, std::string(1 << 20, 'x')},
        {"zero", Kind::Int, "", 0},
        {"minus one", Kind::Int, "", -1},
        {"largest int", Kind::Int, "", kMaxInt},
        {"smallest int", Kind::Int, "", kMinInt},
        {"a tenth", Kind::Float, "", 0, 0.1},
        {"negative zero", Kind::Float, "", 0, -0.0},
        {"a float with no fraction", Kind::Float, "", 0, 2.0},
        {"huge float", Kind::Float, "", 0, 1e300},
        {"infinity", Kind::Float, "", 0, kInf},
        {"minus infinity", Kind::Float, "", 0, -kInf},
        {"smallest subnormal", Kind::Float, "", 0, std::numeric_limits<double>::denorm_min()},
    };
    return values;
}

// Picks the setter from the row's kind, so that one table can drive values of different types. A
// Missing row writes nothing, which leaves its key absent.
void Store(Prefs& prefs, const StoredValue& value) {
    switch (value.kind) {
    case Kind::Text:
        prefs.SetString(value.key, value.text);
        break;
    case Kind::Int:
        prefs.SetInt(value.key, value.whole);
        break;
    case Kind::Float:
        prefs.SetFloat(value.key, value.real);
        break;
    case Kind::Missing:
        break;
    }
}

// Checks the kind as well as the value because the getters convert: an Int 42 and the text "42"
// both read back as "42" through GetString, so a value that changed kind on its way through the
// store would pass a check of the value alone.
void ExpectHolds(const Prefs& prefs, const StoredValue& value) {
    // Names the row in the failure output; the loops that call this would otherwise report the
    // same source line for each key.
    SCOPED_TRACE(value.key);
    EXPECT_TRUE(prefs.HasKey(value.key));
    EXPECT_EQ(prefs.KindOf(value.key), value.kind);
    switch (value.kind) {
    case Kind::Text:
        EXPECT_EQ(prefs.GetString(value.key), value.text);
        break;
    case Kind::Int:
        EXPECT_EQ(prefs.GetInt(value.key), value.whole);
        break;
    case Kind::Float: // bit for bit, so that -0.0 and 0.0 differ
        EXPECT_EQ(std::bit_cast<uint64_t>(prefs.GetFloat(value.key)),
                  std::bit_cast<uint64_t>(value.real));
        break;
    case Kind::Missing:
        break;
    }
}

TEST(PrefsValues, EveryKindOfValueReadsBackExactlyAfterCloseAndReopen) {
    test::ScratchFolder folder;
    const auto file = folder / "prefs.sqlite";
    {
        // The store lives in an inner scope so that it is destroyed, and its file closed, before
        // the second open. The checks in here read through the connection that wrote the values,
        // and the ones after the scope depend on what reached the file.
        auto prefs = test::OpenOrFail(file);
        ASSERT_NE(prefs, nullptr);
        for (const StoredValue& value : ValuesOfEveryKind())
            Store(*prefs, value);
        for (const StoredValue& value : ValuesOfEveryKind())
            ExpectHolds(*prefs, value);
    }
    auto reopened = test::OpenOrFail(file);
    ASSERT_NE(reopened, nullptr);
    for (const StoredValue& value : ValuesOfEveryKind())
        ExpectHolds(*reopened, value);
    // Reading each key back would not reveal extra ones, so the count is compared too: 17 rows
    // must give exactly 17 keys.
    EXPECT_EQ(reopened->Keys().size(), ValuesOfEveryKind().size());
}

// A getter has no way to report absence: it returns "", 0 or 0.0, and HasKey or KindOf tells a
// missing key from a stored default. The key list is checked last, after the getters have run, to
// show that reading a key does not create it.
TEST(PrefsValues, AMissingKeyReadsAsEmptyTextAndZero) {
    auto prefs = SqlitePrefs::OpenInMemory();
    ASSERT_NE(prefs, nullptr);
    EXPECT_FALSE(prefs->HasKey("savedgame"));
    EXPECT_EQ(prefs->KindOf("savedgame"), Kind::Missing);
    EXPECT_EQ(prefs->GetString("savedgame"), "");
    EXPECT_EQ(prefs->GetInt("savedgame"), 0);
    EXPECT_EQ(prefs->GetFloat("savedgame"), 0.0);
    EXPECT_TRUE(prefs->Keys().empty());
}

// GetString returns "" both here and for a missing key, so HasKey and KindOf have to tell the two
// apart. The continue controls of the game rely on the same difference.
TEST(PrefsValues, AStoredEmptyTextIsStillAKey) {
    auto prefs = SqlitePrefs::OpenInMemory();
    prefs->SetString("savedgame", "");
    EXPECT_TRUE(prefs->HasKey("savedgame"));
    EXPECT_EQ(prefs->KindOf("savedgame"), Kind::Text);
}

TEST(PrefsValues, WritingAKeyAgainReplacesItsValueAndKind) {
    auto prefs = SqlitePrefs::OpenInMemory();
    prefs->SetString("qualitysettings", "high");
    prefs->SetInt("qualitysettings", 3);
    EXPECT_EQ(prefs->KindOf("qualitysettings"), Kind::Int);
    EXPECT_EQ(prefs->GetInt("qualitysettings"), 3);
    prefs->SetFloat("qualitysettings", 2.5);
    EXPECT_EQ(prefs->KindOf("qualitysettings"), Kind::Float);
    EXPECT_EQ(prefs->GetFloat("qualitysettings"), 2.5);
    // Three writes in three kinds leave one entry. A store that kept values of different kinds
    // side by side would list the key more than once, or could still find the old text.
    EXPECT_THAT(prefs->Keys(), ElementsAre("qualitysettings"));
}

TEST(PrefsValues, KeysAreListedInByteOrder) {
    auto prefs = SqlitePrefs::OpenInMemory();
    for (const char* key :
         {"savedgame", "Language", "qualitysettings", "Zeta", "alpha", "\xc3\xa9t\xc3\xa9"})
        prefs->SetInt(key, 1);
    // The order is that of the raw bytes, with no regard to case or locale: 'L' (0x4C) and 'Z'
    // (0x5A) come before 'a' (0x61), and the UTF-8 byte 0xC3 comes after the ASCII letters when
    // bytes are compared as unsigned. The keys are inserted in another order, so insertion order
    // would fail.
    EXPECT_THAT(prefs->Keys(), ElementsAre("Language", "Zeta", "alpha", "qualitysettings",
                                           "savedgame", "\xc3\xa9t\xc3\xa9"));
}

TEST(PrefsValues, DeletingAKeyRemovesOnlyThatKey) {
    auto prefs = SqlitePrefs::OpenInMemory();
    prefs->SetString("savedgame", "level=2");
    prefs->SetString("Language", "ru");
    prefs->DeleteKey("savedgame");
    // Deleting a key that does not exist must be harmless; the checks below show that the other
    // key is still there afterwards.
    prefs->DeleteKey("never written");
    EXPECT_FALSE(prefs->HasKey("savedgame"));
    EXPECT_EQ(prefs->GetString("savedgame"), "");
    EXPECT_EQ(prefs->GetString("Language"), "ru");
}

TEST(PrefsValues, DeleteAllEmptiesTheStoreForGoodAndItKeepsWorking) {
    test::ScratchFolder folder;
    const auto file = folder / "prefs.sqlite";
    {
        auto prefs = test::OpenOrFail(file);
        ASSERT_NE(prefs, nullptr);
        prefs->SetString("savedgame", std::string(300'000, 's'));
        prefs->SetString("Language", "ru");
        prefs->SetInt("qualitysettings", 2);
        prefs->DeleteAll();
        EXPECT_TRUE(prefs->Keys().empty());
        EXPECT_FALSE(prefs->HasKey("savedgame"));
        // "Language" is written again after the wipe with a different value. On reopening, "en" as
        // the sole entry proves two things at once: the deletion reached the file, and so did a
        // write made after it on the same connection.
        prefs->SetString("Language", "en");
    }
    auto reopened = test::OpenOrFail(file);
    ASSERT_NE(reopened, nullptr);
    EXPECT_THAT(reopened->Keys(), ElementsAre("Language"));
    EXPECT_EQ(reopened->GetString("Language"), "en");
}

// One row of the conversion table: a value to store, and what each of the three getters must
// return for it, including the getter of its own kind.
struct Conversion {
    const char* name;
    StoredValue stored;
    std::string asText;
    int64_t asInt;
    double asFloat;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name in
// failures, where it would otherwise dump the bytes of the struct.
void PrintTo(const Conversion& row, std::ostream* out) {
    *out << row.name;
}

class PrefsKindConversion : public ::testing::TestWithParam<Conversion> {};

// Each row gets its own in-memory store, so the rows can share the key "k" without affecting each
// other.
TEST_P(PrefsKindConversion, AValueReadAsAnotherKindConvertsSensibly) {
    const Conversion& c = GetParam();
    auto prefs = SqlitePrefs::OpenInMemory();
    Store(*prefs, c.stored);
    EXPECT_EQ(prefs->GetString(c.stored.key), c.asText);
    EXPECT_EQ(prefs->GetInt(c.stored.key), c.asInt);
    EXPECT_EQ(prefs->GetFloat(c.stored.key), c.asFloat);
    // Checked after all three getters have run, so a getter that wrote its converted result back
    // would be caught here.
    EXPECT_EQ(prefs->KindOf(c.stored.key), c.stored.kind) << "reading must not change the kind";
}

// Floats are cut toward zero, so -3.75 gives -3 where rounding down would give -4, and values
// outside the int64 range stop at its nearest end. Text must be a number as a whole, apart from
// blanks around it: " 2.5 " gives 2 and 2.5, but "12abc" gives 0, not 12. Exponents count for
// integers too, so "1e3" reads as 1000. For the largest int the expected float literal rounds to
// 2^63, as the conversion of the integer itself does.
INSTANTIATE_TEST_SUITE_P(
    EveryPair, PrefsKindConversion,
    ::testing::Values(
        Conversion{"int", {"k", Kind::Int, "", 42}, "42", 42, 42.0},
        Conversion{"negative_int", {"k", Kind::Int, "", -7}, "-7", -7, -7.0},
        Conversion{"largest_int",
                   {"k", Kind::Int, "", kMaxInt},
                   "9223372036854775807",
                   kMaxInt,
                   9223372036854775807.0},
        Conversion{"float_truncates", {"k", Kind::Float, "", 0, 3.75}, "3.75", 3, 3.75},
        Conversion{"negative_float_truncates_toward_zero",
                   {"k", Kind::Float, "", 0, -3.75},
                   "-3.75",
                   -3,
                   -3.75},
        Conversion{"a_tenth_prints_shortest", {"k", Kind::Float, "", 0, 0.1}, "0.1", 0, 0.1},
        Conversion{"huge_float_clamps", {"k", Kind::Float, "", 0, 1e300}, "1e+300", kMaxInt, 1e300},
        Conversion{
            "minus_infinity_clamps", {"k", Kind::Float, "", 0, -kInf}, "-inf", kMinInt, -kInf},
        Conversion{"text_whole_number", {"k", Kind::Text, "12"}, "12", 12, 12.0},
        Conversion{"text_with_blanks_and_fraction", {"k", Kind::Text, " 2.5 "}, " 2.5 ", 2, 2.5},
        Conversion{"text_with_plus_sign", {"k", Kind::Text, "+8"}, "+8", 8, 8.0},
        Conversion{"text_with_exponent", {"k", Kind::Text, "1e3"}, "1e3", 1000, 1000.0},
        Conversion{"text_past_int_range",
                   {"k", Kind::Text, "99999999999999999999"},
                   "99999999999999999999",
                   kMaxInt,
                   1e20},
        Conversion{"text_not_a_number", {"k", Kind::Text, "abc"}, "abc", 0, 0.0},
        Conversion{"text_with_trailing_letters", {"k", Kind::Text, "12abc"}, "12abc", 0, 0.0},
        Conversion{"empty_text", {"k", Kind::Text, ""}, "", 0, 0.0}),
    test::CaseName());

// Owns its strings, so a record can still be compared after the listener call that delivered the
// change has returned.
struct RecordedChange {
    std::string event, key;
    Kind kind;
    std::string value;
    bool operator==(const RecordedChange&) const = default;
};

// GoogleTest uses this to print the expected and actual lists when they differ; the kind appears
// as its number.
std::ostream& operator<<(std::ostream& out, const RecordedChange& c) {
    return out << c.event << "(" << c.key << ", " << static_cast<int>(c.kind) << ", " << c.value
               << ")";
}

TEST(PrefsListeners, EveryCommittedWriteIsReportedInOrderWithItsValue) {
    auto prefs = SqlitePrefs::OpenInMemory();
    std::vector<RecordedChange> changes;
    prefs->SetChangeListener([&](const SqlitePrefs::Change& c) {
        changes.push_back({std::string(c.event), std::string(c.key), c.kind, std::string(c.value)});
    });
    prefs->SetString("Language", "ru");
    prefs->SetInt("qualitysettings", 3);
    prefs->SetFloat("volume", 0.25);
    prefs->DeleteKey("Language");
    prefs->DeleteAll();
    // Values arrive as text whatever their kind, so the int 3 is "3" and the float 0.25 is "0.25".
    // Deletions carry Kind::Missing and an empty value. DeleteAll is a single event with an empty
    // key, although two keys, "qualitysettings" and "volume", were still stored when it ran.
    EXPECT_THAT(changes, ElementsAre(RecordedChange{"prefs.set", "Language", Kind::Text, "ru"},
                                     RecordedChange{"prefs.set", "qualitysettings", Kind::Int, "3"},
                                     RecordedChange{"prefs.set", "volume", Kind::Float, "0.25"},
                                     RecordedChange{"prefs.delete", "Language", Kind::Missing, ""},
                                     RecordedChange{"prefs.delete_all", "", Kind::Missing, ""}));
}

TEST(PrefsListeners, ANaNIsRefusedWithAnErrorAndTheKeyKeepsItsValue) {
    test::ScratchFolder folder;
    auto prefs = test::OpenOrFail(folder / "prefs.sqlite");
    ASSERT_NE(prefs, nullptr);
    std::vector<std::string> errors;
    int changes = 0;
    prefs->SetErrorListener([&](const std::string& message) { errors.push_back(message); });
    prefs->SetChangeListener([&](const SqlitePrefs::Change&) { ++changes; });
    // An ordinary write goes first, for two reasons: it gives the key a value that the refused
    // write must leave alone, and it accounts for the one change counted below. The NaN must add
    // an error but no change.
    prefs->SetFloat("volume", 0.5);
    prefs->SetFloat("volume", std::nan(""));
    EXPECT_EQ(prefs->GetFloat("volume"), 0.5);
    EXPECT_EQ(changes, 1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0], HasSubstr("\"volume\""));
    EXPECT_THAT(errors[0], HasSubstr("NaN"));
    EXPECT_THAT(errors[0], HasSubstr(prefs->Path()));
}

} // namespace
} // namespace gloam
