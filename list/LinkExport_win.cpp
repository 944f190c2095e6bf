#include "list/LinkExport.h"
#include "platform/SaveFile.h"
#include "platform/Win32Text.h"

namespace tesmora {

bool SaveLinkFile(const LinkList& list, ExportRows rows, std::string_view path,
                  ExportCounts& counts, std::string& error, std::string& kept) {
    error.clear();
    kept.clear();
    ReplacingFile file;
    bool ok =
        file.Begin(path) &&
        WriteLinkFile(
            list, rows, [&file](std::string_view piece) { return file.Write(piece); }, counts);
    // A file of no link would replace what the user has there with a bare
    // byte-order mark: the temporary file goes and the old one stays.
    if (ok && counts.written == 0) return true;
    ok = ok && file.Commit();
    if (!ok) {
        error = LastErrorText(file.Error());
        kept = WideToUtf8(file.KeptPath());
    }
    return ok;
}

}  // namespace tesmora
