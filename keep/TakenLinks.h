// The record of links downloaded before: every link the player took (the run
// marked it 成功), remembered by its size and hash (LinkIdentity.h) in
// TakenLinks.txt beside the kept list, so that 只选新链接 can tick the links
// of a page that are new since last week.
//
// The file is UTF-8 text, one record a line, appended to and never
// rewritten but by 清除下载记录:
//
//   Tesmora taken links 1          the header
//   t SIZE|hash CRC                a link taken (tab-separated; the hash in
//                                  lower case; CRC as the kept list's,
//                                  LineCheck.h, of the line before it)
//
// A line whose check fails (a torn last line after a power cut, a changed
// byte) is skipped, as the kept list skips one. A record is some sixty
// bytes, appended and flushed to the disk at once as the kept list writes a
// decided status: the link is remembered the moment it shows 成功.
//
// In memory each link is a 64-bit fingerprint in an open-addressed table
// (8 to 16 bytes a link): a million links take some 16 MB, and two different
// files share a fingerprint once in some 10^13 million-link records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "keep/KeptFiles.h"
#include "list/LinkIdentity.h"

namespace tesmora {

class TakenLinks {
  public:
    static constexpr char kFileName[] = "TakenLinks.txt";

    // A record held in memory only (with KeepList=0: nothing is read or
    // written).
    TakenLinks();
    ~TakenLinks();
    TakenLinks(const TakenLinks&) = delete;
    TakenLinks& operator=(const TakenLinks&) = delete;

    // Reads folder's record (made when missing) and appends to it from now
    // on. Null, with a reason, when it cannot be read or written.
    static std::unique_ptr<TakenLinks> Open(const std::string& folder, std::string& error);
    // The file was not there: this is the record's first start, and the
    // caller counts the rows already 成功 as taken (RememberAll).
    bool Fresh() const { return fresh_; }

    // Whether the link's file was taken before; false for no qvod link.
    bool Taken(std::string_view address) const;
    // Remembers a taken link: one record appended and flushed. False when
    // it was known already, is no qvod link, or the write failed (then it
    // is remembered for this run all the same, and Error says why).
    bool Remember(std::string_view address);
    // Many links at once, in one append and one flush; returns how many
    // were new.
    std::size_t RememberAll(const std::vector<std::string_view>& addresses);
    // 清除下载记录: every link forgotten, the file made anew empty.
    bool Clear();

    std::size_t Count() const { return count_; }
    // Bytes appended to the file since it was opened (the benchmark).
    std::uint64_t BytesWritten() const { return written_; }
    std::size_t BadLines() const { return badLines_; }
    const std::string& Error() const { return error_; }
    const std::string& Path() const { return path_; }

  private:
    // Adds a fingerprint; false when it was there.
    bool Insert(std::uint64_t print);
    bool Contains(std::uint64_t print) const;
    void Grow();
    void ReadAll(kept::JournalFile& file);
    bool Append(const std::string& bytes);

    std::string path_;
    std::unique_ptr<kept::JournalFile> file_;
    bool fresh_ = false;
    std::vector<std::uint64_t> slots_;  // 0: empty
    std::size_t count_ = 0;
    std::uint64_t written_ = 0;
    std::size_t badLines_ = 0;
    std::string error_;
};

// The record's line for a link, with its ending; empty for no qvod link.
std::string TakenRecord(std::string_view address);

}  // namespace tesmora
