// Writing the list back out as a link file, which opening it with 打开...
// (or tesmora-cli import) reads back to the same rows.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "list/LinkList.h"

namespace tesmora {

// Which rows an export writes. The ticked rows when any row is ticked, as
// those are the rows the user has picked out (the ones 下载 would take);
// every row when none is: a list nobody has ticked yet is kept whole.
enum class ExportRows { All, Ticked };
ExportRows ChooseExportRows(const LinkList& list);

// How many rows the choice takes.
std::size_t CountExportRows(const LinkList& list, ExportRows rows);

// The save dialog's caption, which says what will be written:
// "导出列表(全部5行)" or "导出列表(勾选的2行)".
std::string ExportDialogTitle(ExportRows rows, std::size_t count);

// Whether a row written as one line comes back as the same row: the address
// must be a link line (ParseLinkLine) with no line break in it, and the name
// the third "|" field of it. Rows of a link file always are; a smart import
// without its filter can make others (a name holding "|" or a line break).
bool ExportableRow(std::string_view name, std::string_view address);

struct ExportCounts {
    std::size_t written = 0;  // rows written, one line each
    std::size_t leftOut = 0;  // chosen rows that would not read back as themselves
};

// Writes the chosen rows as a link file: UTF-8 with a byte-order mark (so the
// reader never has to guess between UTF-8 and the ANSI code page), one address
// per line, every line ended by CR LF. The bytes go to sink in pieces of
// about pieceSize, so a list of millions of rows is never held twice; a sink
// returning false stops the export, and false is returned.
bool WriteLinkFile(const LinkList& list, ExportRows rows,
                   const std::function<bool(std::string_view)>& sink, ExportCounts& counts,
                   std::size_t pieceSize = std::size_t{1} << 16);

// The same bytes in one string.
std::string LinkFileBytes(const LinkList& list, ExportRows rows, ExportCounts* counts = nullptr);

// Windows: writes the chosen rows to the file at path, replacing one there,
// through a temporary file beside it, so that a failure leaves no
// half-written file under that name. On failure error holds the system's
// description of what went wrong, and kept the path of the file that holds
// the rows written when the system gave up replacing the old file half-way
// (the old one gone) and the new one could not take its name (else empty).
// When none of the chosen rows can be written (counts.written is 0), nothing
// is: a file at path stays as it was, and the result is true.
bool SaveLinkFile(const LinkList& list, ExportRows rows, std::string_view path,
                  ExportCounts& counts, std::string& error, std::string& kept);

}  // namespace tesmora
