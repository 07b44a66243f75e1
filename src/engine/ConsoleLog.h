// Log sinks of a run: the console (through spdlog) and the trace.
#pragma once

#include "host/Log.h"

#include <memory>

namespace spdlog {
class logger;
}

namespace gloam {

class Trace;

class ConsoleLogSink : public LogSink {
public:
    ConsoleLogSink();
    void Write(LogLevel level, std::string_view text) override;

private:
    std::shared_ptr<spdlog::logger> logger_;
};

class TraceLogSink : public LogSink {
public:
    explicit TraceLogSink(Trace& t) : trace_(t) {}
    void Write(LogLevel level, std::string_view text) override;

private:
    Trace& trace_;
};

} // namespace gloam
