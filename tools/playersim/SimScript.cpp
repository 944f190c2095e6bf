/*
 * Turns a test script into canned player answers, one set per link, and looks them up again. Parse
 * walks the text line by line and keeps a pointer to the section opened by the latest link line;
 * the poll, pump and fail lines after it write into that section. A line it cannot use is recorded
 * as a problem and parsing goes on. Outcome then picks the section for a link and fills in
 * readings where the section has none, based on whether the link is well formed.
 */
#include "SimScript.h"

#include <cctype>
#include <cstdlib>

namespace playersim {

namespace {

std::string Lower(std::string_view s) {
    std::string out(s);
    // Bytes of non-ASCII UTF-8 text are negative where char is signed, and tolower is undefined
    // for such values; hence the cast.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Splits a line into words; a word in double quotes may hold blanks and keeps
// its quotes, so that a value can tell text from a number.
std::vector<std::string> Words(std::string_view line) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsBlank(line[i])) ++i;
        if (i >= line.size()) break;
        std::size_t end = i;
        if (line[i] == '"') {
            end = line.find('"', i + 1);
            // An unclosed quote takes the rest of the line as one word. It has no closing quote,
            // so ParseValue rejects it.
            end = end == std::string_view::npos ? line.size() : end + 1;
        } else {
            while (end < line.size() && !IsBlank(line[end])) ++end;
        }
        words.emplace_back(line.substr(i, end - i));
        i = end;
    }
    return words;
}

std::optional<SimValue> ParseValue(const std::string& word) {
    SimValue v;
    // Only the bare word means failure; "fail" in quotes still has them here and becomes text
    // below.
    if (Lower(word) == "fail") {
        v.kind = SimValue::Kind::Fail;
        return v;
    }
    if (word.size() >= 2 && word.front() == '"' && word.back() == '"') {
        v.kind = SimValue::Kind::Text;
        v.text = word.substr(1, word.size() - 2);
        return v;
    }
    char* end = nullptr;
    v.number = std::strtod(word.c_str(), &end);
    // The whole word must be used up: "0.6x" stops at the x and is no value. An empty word would
    // otherwise pass as 0.
    if (word.empty() || end != word.c_str() + word.size()) return std::nullopt;
    return v;
}

SimValue Number(double n) {
    SimValue v;
    v.number = n;
    return v;
}

}  // namespace

bool SimLink::Fails(std::string_view member) const { return failing.count(Lower(member)) != 0; }

bool WellFormedLink(std::string_view link) {
    constexpr std::string_view kScheme = "qvod://";
    if (link.size() < kScheme.size() || Lower(link.substr(0, kScheme.size())) != kScheme)
        return false;
    std::string_view rest = link.substr(kScheme.size());
    const std::size_t sizeEnd = rest.find('|');
    // A bar at position 0 means the size is missing. The digits are only checked, not converted,
    // so a long size cannot overflow.
    if (sizeEnd == 0 || sizeEnd == std::string_view::npos) return false;
    for (char c : rest.substr(0, sizeEnd))
        if (c < '0' || c > '9') return false;
    rest = rest.substr(sizeEnd + 1);
    const std::size_t hashEnd = rest.find('|');
    if (hashEnd == std::string_view::npos || hashEnd < 10) return false;
    for (char c : rest.substr(0, hashEnd))
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    rest = rest.substr(hashEnd + 1);
    return !rest.empty() && rest.back() == '|';
}

SimLink DefaultOutcome(std::string_view link) {
    SimLink outcome;
    outcome.polls.push_back({Number(0), Number(WellFormedLink(link) ? 3 : 0)});
    return outcome;
}

SimScript SimScript::Parse(std::string_view text) {
    SimScript script;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    SimLink* current = nullptr;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        std::size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        // With no final newline, eol + 1 would wrap to 0, nothing would be removed and the loop
        // would not end.
        text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        std::size_t start = 0;
        while (start < line.size() && IsBlank(line[start])) ++start;
        line.remove_prefix(start);
        if (line.empty() || line.front() == '#') continue;

        auto problem = [&](const char* what) {
            script.problems_.push_back("line " + std::to_string(lineNumber) + ": " + what);
        };
        // Unlike the other keywords, this one is case-sensitive and takes exactly one space; a
        // second space becomes part of the link.
        if (line.substr(0, 5) == "link ") {
            // The rest of the line, blanks and all: links are matched exactly.
            const std::string link(line.substr(5));
            if (link == "*") {
                // A repeated "link *" starts afresh, while a repeated ordinary link goes on with
                // its earlier section.
                script.any_.emplace();
                current = &*script.any_;
            } else {
                // Map entries stay where they are when others are added, so the pointer remains
                // valid.
                current = &script.links_[link];
            }
            continue;
        }
        const std::vector<std::string> words = Words(line);
        // The line begins with a non-blank here, so there is at least one word.
        const std::string keyword = Lower(words.front());
        if (!current) {
            problem("no link section yet");
        } else if (keyword == "poll") {
            std::optional<SimValue> rate, state;
            if (words.size() == 3) {
                rate = ParseValue(words[1]);
                state = ParseValue(words[2]);
            }
            if (rate && state) {
                current->polls.push_back({*rate, *state});
            } else {
                problem("poll needs a rate and a state");
            }
        } else if (keyword == "pump") {
            char* end = nullptr;
            // A wrong word count gives -1. Too large a number comes back as the largest long and
            // fails the upper limit.
            const long ms = words.size() == 2 ? std::strtol(words[1].c_str(), &end, 10) : -1;
            if (words.size() == 2 && end == words[1].c_str() + words[1].size() && ms >= 0 &&
                ms <= 600000) {
                current->pumpMs = static_cast<int>(ms);
            } else {
                problem("pump needs milliseconds");
            }
        } else if (keyword == "fail") {
            // Stored in lower case because Fails looks names up that way; several fail lines add
            // up.
            for (std::size_t i = 1; i < words.size(); ++i) current->failing.insert(Lower(words[i]));
        } else {
            problem("unknown line");
        }
    }
    return script;
}

SimLink SimScript::Outcome(const std::string& link) const {
    const SimLink* found = nullptr;
    if (auto it = links_.find(link); it != links_.end()) {
        found = &it->second;
    } else if (any_) {
        found = &*any_;
    }
    if (!found) return DefaultOutcome(link);
    // Work on a copy, so that the filled-in readings do not alter the script.
    SimLink outcome = *found;
    if (outcome.polls.empty()) outcome.polls = DefaultOutcome(link).polls;
    return outcome;
}

}  // namespace playersim
