// The log and the in-memory sink tests read.
#include "host/Log.h"

namespace gloam {

const char* LogLevelName(LogLevel l) {
    switch (l) {
    case LogLevel::Info:
        return "info";
    case LogLevel::Warning:
        return "warning";
    case LogLevel::Error:
        return "error";
    }
    return "?";
}

void Log::Write(LogLevel level, std::string_view text) {
    ++counts_[static_cast<int>(level)];
    for (LogSink* s : sinks_)
        s->Write(level, text);
}

void Log::RemoveSink(LogSink* sink) {
    std::erase(sinks_, sink);
}

void Log::AddSink(LogSink* sink) {
    sinks_.push_back(sink);
}

void Log::ClearSinks() {
    sinks_.clear();
}

void MemoryLogSink::Write(LogLevel level, std::string_view text) {
    lines.push_back({level, std::string(text)});
}

bool MemoryLogSink::Contains(LogLevel level, std::string_view text) const {
    return CountOf(level, text) > 0;
}

int MemoryLogSink::CountOf(LogLevel level, std::string_view text) const {
    int n = 0;
    for (auto& l : lines)
        if (l.level == level && l.text == text) ++n;
    return n;
}

int MemoryLogSink::CountLevel(LogLevel level) const {
    int n = 0;
    for (auto& l : lines)
        if (l.level == level) ++n;
    return n;
}

} // namespace gloam
