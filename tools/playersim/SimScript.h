// What the stand-in player answers, link by link: the outcomes a test script
// asks for, or the defaults without one. Plain C++ over UTF-8 text.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace playersim {

// One reading of Downrate or PlayState.
struct SimValue {
    enum class Kind { Number, Text, Fail };
    Kind kind = Kind::Number;
    double number = 0;
    std::string text;  // UTF-8, for Kind::Text
};

struct SimPoll {
    SimValue rate;
    SimValue state;
};

// The outcome for one link: the poll answers in order (the last repeats) and
// the members that fail while it is the current link (lower case).
struct SimLink {
    std::vector<SimPoll> polls;
    std::set<std::string> failing;
    // Milliseconds for which play keeps dispatching window messages before
    // it returns, as a control that runs a message loop inside a call does.
    int pumpMs = 0;
    bool Fails(std::string_view member) const;
};

// A well-formed qvod link: "qvod://" + decimal size + "|" + hash of at least
// ten ASCII letters and digits + "|" + any name + "|".
bool WellFormedLink(std::string_view link);

// Without a script: a well-formed link is taken at the first reading (rate 0,
// state 3); any other text gets state 0.
SimLink DefaultOutcome(std::string_view link);

// The script file:
//   # a comment; blank lines are ignored
//   link <the whole link text, exactly>    (or "link *": every link without its own section)
//   poll <rate> <state>                     one line per reading, in order; the last one repeats
//   fail <member> [<member>...]             members that fail while this link is current
//   pump <ms>                               play dispatches window messages for ms before it
//   returns
// A value is a number ("0", "0.6", "-1", "1e10"), a quoted text ("abc") that is
// handed over as a string, or "fail" (that read fails). A section without poll
// lines keeps the default readings for its link. Lines that make no sense are
// ignored, and reported through Problems().
class SimScript {
  public:
    static SimScript Parse(std::string_view text);
    // The outcome for a link: its own section, else "link *", else the default.
    SimLink Outcome(const std::string& link) const;
    const std::vector<std::string>& Problems() const { return problems_; }

  private:
    std::map<std::string, SimLink> links_;
    std::optional<SimLink> any_;
    std::vector<std::string> problems_;
};

}  // namespace playersim
