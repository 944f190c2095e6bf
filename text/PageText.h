// The text of a fetched web page: its bytes decoded by what the server and
// the page say about their encoding, else as a file is read.
#pragma once

#include <string>
#include <string_view>

#include "text/TextDecode.h"

namespace tesmora {

// The charset parameter of a Content-Type value ("text/html; charset=GBK"
// gives "gbk"), lower case, unquoted; empty when there is none.
std::string CharsetOfContentType(std::string_view contentType);

// The charset a page declares in a <meta charset> or in a <meta
// http-equiv="Content-Type" content="...; charset=..."> tag among its
// first 4 KB (comments skipped); empty when none. A page cannot declare
// itself UTF-16 this way (it would not be readable as ASCII): that
// declaration means UTF-8.
std::string CharsetOfMeta(std::string_view page);

// How a charset label is decoded: the Windows code page number (65001 for
// UTF-8, 1200 and 1201 for UTF-16 LE and BE), or 0 for a label the tool
// does not know. GB2312, GBK and GB18030 all read as code page 936, whose
// characters are GB18030's two-byte ones.
unsigned CodePageOfCharset(std::string_view label);

// The page as UTF-8: a byte-order mark decides first; then the charset of
// contentType, then the page's own declaration; without a known one, the
// file reader's rules (plausible UTF-8, else the ANSI code page).
std::string DecodePage(std::string_view bytes, std::string_view contentType,
                       unsigned ansiCodePage = kSystemCodePage);

}  // namespace tesmora
