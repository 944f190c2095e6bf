// Whether a fetched web page is text the smart-import window can take, and
// why not when it is not: an empty page, or a picture, an archive or a
// program that a link happened to point at, would otherwise empty the text
// box or fill it with bytes cut at their first NUL.
#pragma once

#include <string>
#include <string_view>

namespace tesmora {

// The media type of a Content-Type value ("Text/HTML; charset=GBK" gives
// "text/html"): lower case, without parameters or blanks; empty when there
// is none.
std::string MediaTypeOf(std::string_view contentType);

// Whether a body of this media type is text: any text/*, XHTML and other XML
// (application/xml, application/*+xml), JSON and JavaScript. An empty type
// (the server named none) counts as text: the body itself decides.
bool IsTextMediaType(std::string_view mediaType);

// What the window says about a body that is not text: "不是文本网页" with the
// media type in full-width parentheses when the server named one.
std::string NotTextReason(std::string_view mediaType);

// What the window says about a page with no text at all.
inline constexpr char kEmptyPage[] = "网页是空的";

// Why the decoded text of a page cannot go into the text box, or empty when
// it can: no text at all, or a NUL character among its first 4 KB, which
// text never holds and binary data nearly always does.
std::string PageTextProblem(std::string_view mediaType, std::string_view text);

}  // namespace tesmora
