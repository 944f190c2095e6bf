// The result filters of smart import: whether a captured field looks like
// the size, the hash or the file name of a qvod link.
//
// The tests are written as regular expressions of the ECMAScript dialect,
// case ignored. Only two patterns are ever used, and a capture can be
// megabytes long (a template that ends with a placeholder captures to the end
// of the page), while a backtracking engine such as std::regex recurses once
// per character and overflows the stack on such a value. So both patterns are
// compiled here by hand into single forward scans: linear time, no recursion,
// no allocation, any length.
#pragma once

#include <string_view>

namespace tesmora {

// "^\w+$": one or more ASCII letters, digits or underscores, nothing else.
inline constexpr std::string_view kWordPattern = "^\\w+$";

// The name pattern. Its look-ahead sits right after "^" and only its first
// branch carries ".*", so it rejects a "/" anywhere before the first line
// break and a value that begins with ":", "\", "|", "?", "<" or ">"; the
// closing ".*$" then wants no line break at all.
inline constexpr std::string_view kNamePattern = "^(?!.*(/)|(:)|(\\\\)|(\\|)|(\\?)|(\\<)|(\\>)).*$";

// Whether pattern matches somewhere in value, case ignored. Serves the two
// patterns above, the only ones this tool tests; any other pattern is not
// compiled here and never matches, so an unknown filter rejects rather than
// lets everything through.
bool RegExpTest(std::string_view pattern, std::string_view value);

// Field [A]: kWordPattern.
bool TestSizeField(std::string_view value);

// Field [B]: at least 10 characters, then kWordPattern. Counting bytes of the
// UTF-8 value instead of characters gives the same answers: a value with 10
// bytes but fewer characters holds a non-ASCII character and fails the
// pattern anyway.
bool TestHashField(std::string_view value);

// Field [C]: kNamePattern. A name passes exactly when it holds no line break
// and no "/" and does not begin with one of ":", "\", "|", "?", "<", ">"; the
// empty name passes. Line breaks are those of the dialect: LF, CR, U+2028 and
// U+2029.
bool TestNameField(std::string_view value);

}  // namespace tesmora
