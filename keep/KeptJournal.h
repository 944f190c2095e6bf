// The kept list: the main list written to a journal in its folder as it
// changes, and read back at start, so that a crash, a power cut or closing the
// window loses nothing that was decided.
//
// As databases keep their logs: every change appends one short record
// (KeptFormat.h); the file is replayed from the top at start; now and then a
// compacted copy (one record a row) is written beside it and put in its place
// atomically, so that a crash during compaction leaves the old file or the
// new one, never a torn one; a torn last record is ignored. The window's
// thread only formats records and hands them over: a writer thread writes
// them, and compaction runs there too, from a snapshot of the rows. A
// decided status is the exception: it is written on the window's thread at
// once when the writer is idle (a few hundred bytes, microseconds), and
// waited for when the writer has records in hand, so that a status shown is a
// status kept, whenever the process is killed. What the writer writes
// reaches the disk within a second, busy or not.
//
// A replacement (a start with a file, 打开..., 清空列表) keeps the rows it
// replaced on disk: the journal that holds them is put aside whole as
// KeptList-replaced.txt, in one rename, before the new rows come, and a start
// after a crash hands them to undo. A later replacement or a clean close lets
// them go.
//
// The list is the truth. Whenever the file cannot follow it (a write failed,
// memory ran out formatting a record, rows came back by undo of a
// replacement), the file stops taking records and is rewritten whole from a
// snapshot taken after the change it missed.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "keep/KeptFiles.h"
#include "list/LinkList.h"

namespace tesmora {

// What the start found of the kept list.
struct KeptStart {
    enum class State {
        New,         // no kept list yet, or an empty one
        Restored,    // every line read
        Damaged,     // some lines could not be read: the file was copied aside
        Unreadable,  // the file could not be read at all: it was moved aside
        Unusable,    // the folder cannot be used: nothing is kept this time
        ReadOnly,    // read, but the file or its folder cannot be written: nothing is kept
    };
    State state = State::New;
    std::size_t rows = 0;      // rows read
    std::size_t badLines = 0;  // lines that could not be read
    bool newerFormat = false;  // written by a newer version of the program
    std::string folder;
    std::string asidePath;  // where the damaged file was kept
    // Damaged: why no complete copy could be made; the file was left as it
    // was and nothing is kept this time.
    std::string asideError;
    std::string lockedPath;  // ReadOnly: the file or the folder that cannot be written
    std::string error;       // why the folder or the file could not be used
};

// The status strip's text for a start, empty when all went well:
// "上次的列表有K行无法读取，已另存为PATH", "上次的列表无法读取，已另存为PATH",
// "保存列表的文件夹无法使用（FOLDER：REASON），这次的列表不会保存",
// "上次的列表已载入，但这次的改动不会保存（PATH：REASON）" (with
// "（有K行无法读取）" after 载入 when some lines did not read) or
// "上次的列表有K行无法读取，也无法另存（PATH：REASON），文件保持原样，这次的改动不会保存".
std::string KeptStartText(const KeptStart& start);

class KeptJournal final : public LinkListObserver {
  public:
    // The journal's name in its folder; the compacted copy is written as
    // KeptList.new, a damaged file is kept as KeptList-damaged-TIME.txt, and
    // the rows the last replacement took as kReplacedName.
    static constexpr char kFileName[] = "KeptList.txt";
    static constexpr char kReplacedName[] = "KeptList-replaced.txt";

    // Reads the kept list in folder (made when missing) into list, which must
    // be empty, and keeps it from now on. Null, with start saying why, when
    // the folder or the file cannot be written; list then holds whatever
    // could be read.
    static std::unique_ptr<KeptJournal> Open(const std::string& folder, LinkList& list,
                                             KeptStart& start);
    // The rows the last replacement before a crash took (kReplacedName), for
    // undo to bring back; null when there were none. Once.
    std::unique_ptr<LinkList> TakeReplaced() { return std::move(replaced_); }
    // Lets go of the list, writes what is still pending (a compaction under
    // way is abandoned unless the file depends on it) and closes the file.
    ~KeptJournal();
    KeptJournal(const KeptJournal&) = delete;
    KeptJournal& operator=(const KeptJournal&) = delete;

    // Called now and then on the list's thread (a window timer, a few times
    // a second): hands the records gathered to the writer, starts a
    // compaction when the file has grown well past the rows it holds, and
    // retries a rewrite after a failure.
    void Idle();
    // Blocks until every change so far is in the file and no compaction is
    // under way (tests, benchmarks).
    void WaitWritten();
    // Starts a compaction now; false when one is under way already.
    bool StartCompaction();
    bool Compacting() const;
    // Bytes appended to the journal, and those written by compactions.
    std::uint64_t BytesAppended() const { return appended_.load(); }
    std::uint64_t BytesCompacted() const { return compacted_.load(); }
    std::uint64_t Compactions() const { return compactions_.load(); }
    // Told, on the writer's thread, when a write failed (with the reason);
    // the list is rewritten whole once writing works again.
    void SetFailureHandler(std::function<void(const std::string&)> handler);
    // Told, on the writer's thread, when the file follows the list again
    // after a failure was told.
    void SetRecoveryHandler(std::function<void()> handler);
    // Why the last write failed ("无法写入PATH：REASON"); empty once writing
    // works again.
    std::string LastError() const;
    // Tests: called on the list's thread when a decided status waits for the
    // writer to write the records it has in hand.
    void SetStatusWaitHook(std::function<void()> hook);
    const std::string& Path() const { return path_; }

    // LinkListObserver.
    void RowAdded(std::size_t index) noexcept override;
    void RowsCleared() noexcept override;
    void AllRowsTaken() noexcept override;
    void StatusSettled(std::size_t index) noexcept override;
    void TickChanged(std::size_t index) noexcept override;
    void TicksChanged(TickCommand command) noexcept override;
    void RowsRemoved(const std::vector<std::uint32_t>& positions) noexcept override;
    void RowsRestored(const std::vector<std::uint32_t>& positions) noexcept override;
    void RowsReplaced() noexcept override;
    void TicksRestored() noexcept override;
    void RowsReordered(const std::vector<std::uint32_t>& order) noexcept override;

  private:
    struct Item {
        enum class Kind { Bytes, Inserts, Remove, Compact, Replace } kind = Kind::Bytes;
        std::string bytes;
        std::uint64_t seq = 0;    // Bytes: the last hand-over it holds
        std::size_t records = 0;  // records it makes
        LinkListSnapshot rows;
        std::vector<std::uint32_t> positions;
        bool frozen = false;        // Compact: the journal takes no more records
        bool finish = false;        // Compact: finished even when closing
        bool dropReplaced = false;  // Compact: the replaced rows are the list's again
        bool keep = false;          // Replace: the journal is put aside as the replaced rows
    };

    KeptJournal(std::string folder, LinkList& list, std::unique_ptr<kept::JournalFile> file);
    // The list's thread.
    template <typename F>
    void Change(F format, bool now) noexcept;
    // A change whose record is made on the writer's thread: the places, and
    // for Inserts the rows from a snapshot.
    void ChangeOnWriter(Item::Kind kind, const std::vector<std::uint32_t>& positions) noexcept;
    void Enqueue(Item item);
    void EnqueueBytes();
    void WriteNow(std::uint64_t seq);
    void MaybeCompact();
    // finish: done even when the window closes meanwhile.
    bool StartCompaction(bool finish);
    bool Rewrite();
    Item CompactItem(bool frozen, bool finish);
    void RecountLiveBytes();
    // The writer's thread.
    void Run();
    bool Step(std::unique_lock<std::mutex>& lk);
    void Recover(std::unique_lock<std::mutex>& lk) noexcept;
    std::string Expand(Item& item);
    void MarkDirty();
    void FlushFile(std::unique_lock<std::mutex>& lk);
    void PutAside(const Item& item, std::unique_lock<std::mutex>& lk);
    void BeginCompaction(Item& item, std::unique_lock<std::mutex>& lk);
    void WriteSlice();
    void FinishCompaction(std::unique_lock<std::mutex>& lk);
    void AbortCompaction(std::unique_lock<std::mutex>& lk);
    void Fail(const std::string& what, std::unique_lock<std::mutex>& lk);

    const std::string folder_, path_, newPath_, replacedPath_;
    LinkList& list_;

    // The list's thread only: records not yet handed to the writer.
    std::string local_;
    std::size_t localRecords_ = 0;
    std::uint64_t handedSeq_ = 0;  // the last hand-over of bytes
    bool dropReplaced_ = false;    // the next compaction lets the replaced rows go
    std::unique_ptr<LinkList> replaced_;
    std::chrono::steady_clock::time_point handedOff_{};
    unsigned sinceClockLook_ = 0;
    std::uint64_t liveBytes_ = 0;
    bool needRewrite_ = false;

    // Shared, under m_.
    mutable std::mutex m_;
    std::condition_variable wake_;  // the writer
    std::condition_variable done_;  // WaitWritten
    std::deque<Item> queue_;
    std::unique_ptr<kept::JournalFile> file_;
    bool busy_ = false;    // a thread is writing the journal
    bool stop_ = false;    // closing
    bool frozen_ = false;  // the journal takes no more records until a compaction replaces it
    bool broken_ = false;  // a write failed: records are dropped until a rewrite
    bool dirty_ = false;   // written since the last flush
    std::chrono::steady_clock::time_point dirtySince_{};
    std::uint64_t writtenSeq_ = 0;  // hand-overs of bytes written (or given up)
    std::size_t tailRecords_ = 0;
    bool failed_ = false;         // a failure was told and writing has not worked since
    bool replacedStale_ = false;  // the replaced rows go once a compaction is in
    bool compacting_ = false;
    bool mustFinish_ = false;  // the compaction under way is finished even when closing
    std::string tail_;         // records after the compaction's snapshot, for the new file
    std::string lastError_;
    std::function<void(const std::string&)> onFailure_;
    std::function<void()> onRecovery_;
    std::function<void()> statusWaitHook_;

    // The writer's thread only: busy_ is its own, and the compaction under way.
    bool writerBusy_ = false;
    bool sliceTurn_ = false;  // a slice of the compaction before the next record
    LinkListSnapshot compactRows_;
    std::size_t compactNext_ = 0;
    std::unique_ptr<kept::JournalFile> newFile_;

    // Compactions asked for and not yet finished or given up.
    std::atomic<int> pendingCompactions_{0};
    // After a failure, no new file is tried before this (steady clock ticks).
    std::atomic<std::chrono::steady_clock::rep> retryAfter_{0};
    std::atomic<bool> wantRewrite_{false};  // the writer asks the list's thread for a rewrite
    std::atomic<std::uint64_t> fileBytes_{0};
    std::atomic<std::uint64_t> fileRecords_{0};  // lines in the file
    std::atomic<std::uint64_t> appended_{0};
    std::atomic<std::uint64_t> compacted_{0};
    std::atomic<std::uint64_t> compactions_{0};

    std::thread writer_;
};

}  // namespace tesmora
