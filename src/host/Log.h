// The engine's log: info, warning and error lines with the exact texts components give,
// written to every attached sink (console, trace, tests).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace gloam {

enum class LogLevel { Info, Warning, Error };
const char* LogLevelName(LogLevel l);

class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void Write(LogLevel level, std::string_view text) = 0;
};

class Log {
public:
    void Info(std::string_view text) { Write(LogLevel::Info, text); }
    void Warning(std::string_view text) { Write(LogLevel::Warning, text); }
    void Error(std::string_view text) { Write(LogLevel::Error, text); }
    void Write(LogLevel level, std::string_view text);

    void AddSink(LogSink* sink);
    void RemoveSink(LogSink* sink);
    void ClearSinks();
    int Count(LogLevel level) const { return counts_[static_cast<int>(level)]; }

private:
    std::vector<LogSink*> sinks_;
    int counts_[3] = {0, 0, 0};
};

// Keeps every line, for tests and summaries.
class MemoryLogSink : public LogSink {
public:
    struct Line {
        LogLevel level;
        std::string text;
    };
    void Write(LogLevel level, std::string_view text) override;
    bool Contains(LogLevel level, std::string_view text) const;
    int CountOf(LogLevel level, std::string_view text) const;
    int CountLevel(LogLevel level) const;
    std::vector<Line> lines;
};

} // namespace gloam
