// Trace values read exactly as the JSON library writes the same C++ values, and a line carries
// its stamps and its fields: every trace file and test compares these bytes.
#include "host/Trace.h"
#include "host/Time.h"

#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>

using namespace gloam;
using nlohmann::json;

TEST(Trace, EachKindOfValueIsWrittenAsTheJsonLibraryWritesIt) {
    const std::vector<std::string> texts = {"Да", "no"};
    const std::string path = "/Door/Leaf";
    const struct {
        const char* what;
        TraceValue value;
        json expected;
    } cases[] = {
        {"null", TraceValue(), nullptr},
        {"bool", false, false},
        {"negative int", -3, -3},
        {"int64 limit", std::numeric_limits<std::int64_t>::min(),
         std::numeric_limits<std::int64_t>::min()},
        {"size_t", std::size_t{18446744073709551615u}, std::size_t{18446744073709551615u}},
        {"float widened, not rounded", 0.1f, 0.1f},
        {"double", 1e300, 1e300},
        {"whole double", 2.0, 2.0},
        {"text with escapes", "say \"hi\"\n\t\x01", "say \"hi\"\n\t\x01"},
        {"std::string", path, path},
        {"string_view", std::string_view(path).substr(1, 4), "Door"},
        {"list of texts", texts, texts},
        {"nested list", {1, {2.5f, "x"}, TraceValue()}, json::array({1, {2.5f, "x"}, nullptr})},
        {"record keys sorted", TraceValue::Record({{"z", 1}, {"a", {true}}, {"m", "t"}}),
         json::object({{"z", 1}, {"a", {true}}, {"m", "t"}})},
        {"empty list and record",
         {TraceValue::List(), TraceValue::Record()},
         json::array({json::array(), json::object()})},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.value.ToJson().dump(), c.expected.dump()) << c.what;

    // A record filled key by key; a key set again takes the later value, as json[key] = v does.
    TraceValue r = TraceValue::Record({{"kind", "text"}});
    r.Set("align", "left");
    r.Set("kind", "fill");
    EXPECT_EQ(r.ToJson().dump(), R"({"align":"left","kind":"fill"})");

    // JSON brought in from a file goes through unchanged, numbers keeping their kind.
    const json parsed = json::parse(
        R"({"b":[1,-2,18446744073709551615,0.5,1e-7,"é",null,{"k":{}}],"a":true,"c":[]})");
    EXPECT_EQ(TraceValue::FromJson(parsed).ToJson().dump(), parsed.dump());
}

TEST(Trace, ALineCarriesItsStampsAndFieldsAndARepeatedFieldKeepsItsFirstValue) {
    Time time;
    time.frameCount = 7;
    time.unscaledTime = 1.23456789;
    time.time = 0.5;
    Trace trace;
    trace.SetClock(&time);
    std::vector<json> lines;
    trace.Emit("before.sink", {{"obj", "/A"}}); // no sink: nothing is written
    trace.AddSink([&](const json& line) { lines.push_back(line); });
    trace.Emit("door.state", {{"obj", "/Door"}, {"state", "open"}, {"obj", "/Other"}});
    trace.Emit("quit", {});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].dump(),
              R"({"ev":"door.state","f":7,"gt":0.5,"obj":"/Door","state":"open","t":1.234568})");
    EXPECT_EQ(lines[1].dump(), R"({"ev":"quit","f":7,"gt":0.5,"t":1.234568})");
}
