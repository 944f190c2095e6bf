/*
 * Turns the rows of a LinkList into the bytes of a link file. The choice of ticked or all rows
 * feeds both the count in the dialog caption and WriteLinkFile, which tests each row and hands
 * text to a sink piece by piece. LinkFileBytes runs that writer with a sink that collects a
 * string.
 */
#include "list/LinkExport.h"

#include "list/LinkFile.h"

namespace tesmora {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kLineEnd = "\r\n";

}  // namespace

ExportRows ChooseExportRows(const LinkList& list) {
    for (std::size_t i = 0; i < list.Count(); ++i)
        if (list.Ticked(i)) return ExportRows::Ticked;
    return ExportRows::All;
}

// Rows that WriteLinkFile will leave out are counted too, so this can exceed counts.written.
std::size_t CountExportRows(const LinkList& list, ExportRows rows) {
    if (rows == ExportRows::All) return list.Count();
    std::size_t n = 0;
    for (std::size_t i = 0; i < list.Count(); ++i) n += list.Ticked(i) ? 1 : 0;
    return n;
}

std::string ExportDialogTitle(ExportRows rows, std::size_t count) {
    return std::string(rows == ExportRows::All ? "导出列表(全部" : "导出列表(勾选的") +
           std::to_string(count) + "行)";
}

bool ExportableRow(std::string_view name, std::string_view address) {
    // The reader ends a line at CR and at LF alike.
    if (address.find_first_of("\r\n") != std::string_view::npos) return false;
    std::string_view parsed;
    return ParseLinkLine(address, parsed) && parsed == name;
}

bool WriteLinkFile(const LinkList& list, ExportRows rows,
                   const std::function<bool(std::string_view)>& sink, ExportCounts& counts,
                   std::size_t pieceSize) {
    counts = ExportCounts();
    std::string piece;
    // A buffered address may fill pieceSize exactly before its line end is added; the slack avoids
    // a reallocation then.
    piece.reserve(pieceSize + 64);
    piece.append(kUtf8Bom);
    for (std::size_t i = 0; i < list.Count(); ++i) {
        if (rows == ExportRows::Ticked && !list.Ticked(i)) continue;
        const std::string_view address = list.Address(i);
        if (!ExportableRow(list.Name(i), address)) {
            ++counts.leftOut;
            continue;
        }
        // A line longer than a piece goes out on its own rather than being
        // copied into the buffer first.
        if (piece.size() + address.size() + kLineEnd.size() > pieceSize && !piece.empty()) {
            if (!sink(piece)) return false;
            piece.clear();
        }
        if (address.size() > pieceSize) {
            // The test above has already flushed the buffer, so order holds; this line's CR LF
            // opens the next piece.
            if (!sink(address)) return false;
        } else {
            piece.append(address);
        }
        piece.append(kLineEnd);
        // Counted once buffered, so after a false return some counted rows may not have reached
        // the sink.
        ++counts.written;
    }
    return piece.empty() || sink(piece);
}

std::string LinkFileBytes(const LinkList& list, ExportRows rows, ExportCounts* counts) {
    std::string bytes;
    ExportCounts ignored;
    WriteLinkFile(
        list, rows,
        [&bytes](std::string_view piece) {
            bytes.append(piece);
            return true;
        },
        counts ? *counts : ignored);
    return bytes;
}

}  // namespace tesmora
