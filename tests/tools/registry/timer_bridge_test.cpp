// The in-process entry point into the timer tools, with the timer tests' scratch memory store.
#include "tools/registry/timer_bridge.h"

#include "timers/timer_fixture.h"

namespace {

class TimerBridge : public timerfix::TimerTest {};

TEST_F(TimerBridge, RunsTheNamedTimerToolWithItsArguments) {
    // A trimmed short name runs the family's tool with {} for empty arguments.
    const std::string listed = MCP_Timer_DispatchToolJson(" ListTimers ", "  ");
    timerfix::Doc list(timerfix::Doc::Parse(listed));
    EXPECT_EQ(list.Str("status"), "COMPLETED") << listed;
    EXPECT_EQ(listed, MCP_Timer_ListTimers("{}"));

    // The arguments reach the tool: a timer made through the bridge is found by its id.
    const std::string made = MCP_Timer_DispatchToolJson(
        "SetTimer", R"({"prompt":"p","schedule_type":"interval","every_minutes":5,"timer_name":"bridge"})");
    timerfix::Doc answer(timerfix::Doc::Parse(timerfix::Doc(timerfix::Doc::Parse(made)).Str("content[0].text")));
    const std::string id = answer.Str("timer_id");
    ASSERT_FALSE(id.empty()) << made;
    EXPECT_NE(MCP_Timer_DispatchToolJson("GetTimer", R"({"timer_id":")" + id + "\"}").find("bridge"),
              std::string::npos);

    // Arguments that are not JSON run the tool with {}.
    EXPECT_EQ(MCP_Timer_DispatchToolJson("GetTimer", "{oops}"), MCP_Timer_DispatchToolJson("GetTimer", "{}"));
    EXPECT_EQ(MCP_Timer_DispatchToolJson(" ", "{}"), R"({"status":"FAILED","error":"Missing tool name"})");
}

}  // namespace
