// Content problems found while reading the game folder: each names the file, the JSON path
// inside it and what to fix.
#pragma once

#include <string>
#include <vector>

namespace gloam {

struct Problem {
    std::string file; // relative to the game folder
    std::string path; // JSON pointer, "/objects/0/components/2/DistancePlayer"
    std::string message;
    std::string Text() const {
        return file + ": " + (path.empty() ? std::string("/") : path) + ": " + message;
    }
};

class Diagnostics {
public:
    void Add(std::string file, std::string path, std::string message) {
        problems_.push_back({std::move(file), std::move(path), std::move(message)});
    }
    bool Empty() const { return problems_.empty(); }
    size_t Count() const { return problems_.size(); }
    const std::vector<Problem>& All() const { return problems_; }
    void Append(const Diagnostics& o) {
        problems_.insert(problems_.end(), o.problems_.begin(), o.problems_.end());
    }

private:
    std::vector<Problem> problems_;
};

} // namespace gloam
