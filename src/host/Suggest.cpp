// Closest names for a mistyped one (see Suggest.h).
#include "host/Suggest.h"

#include <algorithm>
#include <cctype>

namespace gloam {

// Keeps three rows of the distance table instead of the whole: cur for the first i characters of
// a, prev for i - 1 and prev2 for i - 2. An empty a costs one insertion per character of b.
size_t EditDistance(std::string_view a, std::string_view b) {
    auto low = [](char c) {
        return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    };
    const size_t n = a.size(), m = b.size();
    std::vector<size_t> prev2(m + 1), prev(m + 1), cur(m + 1);
    for (size_t j = 0; j <= m; ++j)
        prev[j] = j;
    for (size_t i = 1; i <= n; ++i) {
        cur[0] = i;
        for (size_t j = 1; j <= m; ++j) {
            const bool same = low(a[i - 1]) == low(b[j - 1]);
            cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (same ? 0 : 1)});
            // A swap looks two rows and two columns back, hence prev2. "form" against "from" costs
            // 1 this way, not two substitutions.
            if (i > 1 && j > 1 && low(a[i - 1]) == low(b[j - 2]) && low(a[i - 2]) == low(b[j - 1]))
                cur[j] = std::min(cur[j], prev2[j - 2] + 1);
        }
        // After both swaps prev2 holds row i - 1, prev holds row i, and cur is the oldest row,
        // free to be overwritten.
        prev2.swap(prev);
        prev.swap(cur);
    }
    return prev[m];
}

std::vector<std::string> ClosestNames(std::string_view word, const std::vector<std::string>& names,
                                      size_t most) {
    std::vector<std::pair<size_t, std::string>> near;
    if (word.empty()) return {};
    // Integer division: a word of 5 letters allows 1 edit, one of 6 allows 2.
    const size_t reach = std::max<size_t>(1, word.size() / 3);
    for (const std::string& n : names) {
        if (n == word || n.empty()) continue;
        size_t d = EditDistance(word, n);
        const bool contains =
            word.size() >= 3 && n.size() >= 3 &&
            (n.find(word) != std::string::npos || word.find(n) != std::string_view::npos);
        // Containment caps the distance at reach: "Door" is 15 edits from "AnimationDoorScript"
        // but ranks as 1. Unlike the distance, containment minds case.
        if (d <= reach || contains) near.emplace_back(contains ? std::min(d, reach) : d, n);
    }
    // Stable, so names equally far away keep the order the caller listed them in.
    std::stable_sort(near.begin(), near.end(), [](auto& x, auto& y) { return x.first < y.first; });
    std::vector<std::string> out;
    for (auto& [d, n] : near) {
        if (out.size() == most) break;
        if (std::find(out.begin(), out.end(), n) == out.end()) out.push_back(n);
    }
    return out;
}

std::string DidYouMean(std::string_view word, const std::vector<std::string>& names) {
    const std::vector<std::string> near = ClosestNames(word, names);
    if (near.empty()) return {};
    std::string s = "; did you mean ";
    for (size_t i = 0; i < near.size(); ++i)
        s += (i == 0 ? "" : i + 1 == near.size() ? " or " : ", ") + ("'" + near[i] + "'");
    return s + "?";
}

std::string Joined(const std::vector<std::string>& names) {
    std::string s;
    for (size_t i = 0; i < names.size(); ++i)
        s += (i ? ", " : "") + names[i];
    return s;
}

} // namespace gloam
