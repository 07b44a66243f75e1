// Console and trace log sinks.
#include "engine/ConsoleLog.h"

#include "host/Trace.h"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

namespace gloam {

ConsoleLogSink::ConsoleLogSink() {
    // spdlog throws when a name is registered twice, so a later sink shares the logger already
    // there.
    logger_ = spdlog::get("gloam");
    if (!logger_) logger_ = spdlog::stderr_color_st("gloam");
    logger_->set_pattern("[%l] %v");
}

void ConsoleLogSink::Write(LogLevel level, std::string_view text) {
    switch (level) {
    case LogLevel::Info:
        // The text is an argument, not the format string, so braces in it print unchanged.
        logger_->info("{}", text);
        break;
    case LogLevel::Warning:
        logger_->warn("{}", text);
        break;
    case LogLevel::Error:
        logger_->error("{}", text);
        break;
    }
}

void TraceLogSink::Write(LogLevel level, std::string_view text) {
    // Testing On() first avoids building the field list for nothing.
    if (trace_.On()) trace_.Emit("log", {{"level", LogLevelName(level)}, {"text", text}});
}

} // namespace gloam
