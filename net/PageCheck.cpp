/*
 * Reduces a Content-Type value to a bare media type, tells textual types from others, and looks in
 * the decoded text itself for signs of emptiness or binary data. No state is kept between calls.
 * The type tests compare letter case exactly, so they rely on the lower-case form that MediaTypeOf
 * produces.
 */
#include "net/PageCheck.h"

namespace tesmora {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool EndsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

std::string MediaTypeOf(std::string_view contentType) {
    // Without a ";" find gives npos, and substr then keeps the whole value.
    contentType = contentType.substr(0, contentType.find(';'));
    std::string type;
    for (const char c : contentType) {
        if (IsBlank(c)) continue;
        type += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return type;
}

bool IsTextMediaType(std::string_view mediaType) {
    if (mediaType.empty() || mediaType.rfind("text/", 0) == 0) return true;
    if (EndsWith(mediaType, "+xml") || EndsWith(mediaType, "+json")) return true;
    for (const std::string_view text :
         {"application/xml", "application/json", "application/javascript",
          "application/x-javascript", "application/ecmascript"})
        if (mediaType == text) return true;
    return false;
}

std::string NotTextReason(std::string_view mediaType) {
    std::string reason = "不是文本网页";
    if (!mediaType.empty()) reason.append("（").append(mediaType).append("）");
    return reason;
}

std::string PageTextProblem(std::string_view mediaType, std::string_view text) {
    if (text.empty()) return kEmptyPage;
    // substr stops at the text's end, so a page shorter than 4096 bytes is searched whole.
    if (text.substr(0, 4096).find('\0') != std::string_view::npos) return NotTextReason(mediaType);
    return {};
}

}  // namespace tesmora
