// The final-state dump written object by object reads exactly as the whole document would.
#include "engine/Dump.h"

#include "support/TestGame.h"

#include <sstream>

using namespace gloam;
using namespace gloam::test;
using json = nlohmann::json;

// Runs both writers on the same world: DumpWorld returns the whole document for JsonText to
// format, while WriteDump goes to a stream and ends with a newline that JsonText does not add.
TEST(Dump, TheStreamedDumpIsTheWholeDocumentsTextAlsoWithBytesThatAreNotUtf8) {
    TestGame g;
    g.Scene("A", json::array({{{"name", "Crate"},
                               {"position", {1, 2, 3}},
                               {"components", {{{"type", "BoxCollider"}, {"size", {1, 2, 1}}}}},
                               {"children", {{{"name", "Lid"}, {"active", false}}}}},
                              {{"name", "Wall"}, {"tag", "Stone"}}}))
        .Scene("Empty", json::array());
    ASSERT_TRUE(g.Start("A"));
    auto same = [&](const char* what) {
        std::ostringstream streamed;
        WriteDump(g.world(), streamed);
        EXPECT_EQ(streamed.str(), JsonText(DumpWorld(g.world()), 2) + "\n") << what;
    };
    same("a scene with nested objects");
    // The byte 0xff never occurs in UTF-8, and the json library's own dump throws on it by
    // default, so both writers must treat it alike.
    g.Obj("/Wall").SetTag("St\xffne");
    same("a tag that is not UTF-8");
    // With no objects left, the empty list must be laid out the same way too.
    g.world().scenes().LoadSceneAsync("Empty");
    g.Step();
    same("no objects");
}
