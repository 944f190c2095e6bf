#include "keep/KeptJournal.h"

#include <algorithm>
#include <utility>

#include "keep/KeptFormat.h"

namespace tesmora {

namespace {

using Clock = std::chrono::steady_clock;

// A file this much larger than the rows it holds would make is compacted.
constexpr std::uint64_t kCompactSlack = std::uint64_t{1} << 20;
// Rows a compaction writes at a time before it looks at the records that
// came in meanwhile.
constexpr std::size_t kSliceRows = 16384;
// After a failed write, how long before the file is tried again.
constexpr auto kRetryDelay = std::chrono::seconds(5);
// Records gathered on the list's thread go to the writer when they come to
// this many bytes, or are this old.
constexpr std::size_t kHandOffBytes = std::size_t{1} << 16;
constexpr auto kHandOffAge = std::chrono::milliseconds(50);
// A file of this many records more than twice its rows is compacted too,
// whatever its bytes: each record costs the next start a step, and short ones
// (a removal and its undo, over and over) add up to few bytes.
constexpr std::uint64_t kCompactRecords = std::uint64_t{1} << 14;
// Written records reach the disk (FlushFileBuffers) once the writer has
// been idle this long, and at the latest this long after the first of them
// was written, however busy the writer is: a record handed over reaches the
// disk within the second promised.
constexpr auto kFlushIdle = std::chrono::milliseconds(200);
constexpr auto kFlushEvery = std::chrono::milliseconds(500);

std::string AsideName(const std::string& folder) {
    const std::string stamp = kept::LocalTimeStamp();
    std::string path = kept::JoinPath(folder, "KeptList-damaged-" + stamp + ".txt");
    for (int n = 2; kept::FileExists(path) && n < 1000; ++n)
        path =
            kept::JoinPath(folder, "KeptList-damaged-" + stamp + "-" + std::to_string(n) + ".txt");
    return path;
}

}  // namespace

std::string KeptStartText(const KeptStart& start) {
    switch (start.state) {
        case KeptStart::State::New:
        case KeptStart::State::Restored:
            return {};
        case KeptStart::State::Damaged:
            if (!start.asideError.empty())
                return "上次的列表有" + std::to_string(start.badLines) +
                       "行无法读取，也无法另存（" + start.asidePath + "：" + start.asideError +
                       "），文件保持原样，这次的改动不会保存";
            return "上次的列表有" + std::to_string(start.badLines) + "行无法读取，已另存为" +
                   start.asidePath;
        case KeptStart::State::ReadOnly:
            return "上次的列表已载入" +
                   (start.badLines ? "（有" + std::to_string(start.badLines) + "行无法读取）"
                                   : std::string()) +
                   "，但这次的改动不会保存（" + start.lockedPath + "：" + start.error + "）";
        case KeptStart::State::Unreadable:
            return "上次的列表无法读取，已另存为" + start.asidePath;
        case KeptStart::State::Unusable:
            return "保存列表的文件夹无法使用（" + start.folder + "：" + start.error +
                   "），这次的列表不会保存";
    }
    return {};
}

namespace {

// Reads a kept file from the top into list; what was found goes to counts.
void ReadKept(kept::JournalFile& file, LinkList& list, kept::ReplayCounts& counts) {
    kept::Replayer replayer(list);
    std::unique_ptr<char[]> buffer(new char[std::size_t{1} << 20]);
    bool readFailed = false;
    for (;;) {
        const std::ptrdiff_t got = file.Read(buffer.get(), std::size_t{1} << 20);
        if (got < 0) readFailed = true;
        if (got <= 0) break;
        replayer.Feed(std::string_view(buffer.get(), static_cast<std::size_t>(got)));
    }
    replayer.Finish();
    counts = replayer.Counts();
    if (readFailed) ++counts.badLines;
}

// The rows, the bad lines and the format of what was read, into start.
void CountRead(const kept::ReplayCounts& counts, const LinkList& list, KeptStart& start) {
    start.rows = list.Count();
    start.newerFormat = counts.headerSeen && counts.version > kept::kFormatVersion;
    // A newer program's header is a line this one does not fully read.
    start.badLines = counts.badLines + (start.newerFormat ? 1 : 0);
}

}  // namespace

std::unique_ptr<KeptJournal> KeptJournal::Open(const std::string& folder, LinkList& list,
                                               KeptStart& start) {
    start = KeptStart();
    start.folder = folder;
    std::string error;
    if (!kept::MakeFolder(folder, error)) {
        // A file where the folder belongs is kept aside, and the folder made.
        std::string ignored;
        const std::string aside = folder + "-damaged-" + kept::LocalTimeStamp();
        if (kept::FileExists(folder) && kept::MoveAside(folder, aside, ignored) &&
            kept::MakeFolder(folder, ignored)) {
            start.state = KeptStart::State::Unreadable;
            start.asidePath = aside;
        } else {
            start.state = KeptStart::State::Unusable;
            start.error = error;
            return nullptr;
        }
    }
    const std::string path = kept::JoinPath(folder, kFileName);
    std::string folderError;
    const bool writable = kept::FolderWritable(folder, folderError);
    // What a compaction cut short left behind.
    if (writable) kept::RemoveFile(kept::JoinPath(folder, "KeptList.new"));

    bool missing = false;
    std::unique_ptr<kept::JournalFile> file;
    if (writable) file = kept::OpenJournalFile(path, kept::OpenMode::Existing, error, missing);
    if (!file && (!writable || !missing)) {
        // Not to be written (read-only, on a folder that cannot be written,
        // held by a program that lets others only read): shown all the
        // same, and left where it is; nothing is kept this time.
        std::string readError;
        bool readMissing = false;
        std::unique_ptr<kept::JournalFile> reader =
            kept::OpenJournalFile(path, kept::OpenMode::ReadOnly, readError, readMissing);
        if (reader) {
            kept::ReplayCounts counts;
            ReadKept(*reader, list, counts);
            CountRead(counts, list, start);
            if (counts.lines > 0) {
                start.state = KeptStart::State::ReadOnly;
                start.lockedPath = writable ? path : folder;
                start.error = writable ? error : folderError;
                return nullptr;
            }
            missing = true;  // an empty file holds nothing to show
        } else if (readMissing) {
            missing = true;
        }
        if (!writable) {
            start.state = KeptStart::State::Unusable;
            start.error = folderError;
            return nullptr;
        }
        if (!missing) {
            // There but not readable (locked by no one we know, denied):
            // kept aside, and the list starts anew.
            std::string ignored;
            const std::string aside = AsideName(folder);
            if (!kept::MoveAside(path, aside, ignored)) {
                start.state = KeptStart::State::Unusable;
                start.error = error;
                return nullptr;
            }
            start.state = KeptStart::State::Unreadable;
            start.asidePath = aside;
            missing = true;
        }
    }
    bool fresh = false;
    if (!file) {
        file = kept::OpenJournalFile(path, kept::OpenMode::CreateNew, error, missing);
        if (!file) {
            start.state = KeptStart::State::Unusable;
            start.error = error;
            return nullptr;
        }
        fresh = true;
    }

    kept::ReplayCounts counts;
    bool needCompaction = false;
    if (!fresh) {
        ReadKept(*file, list, counts);
        CountRead(counts, list, start);
        if (counts.lines == 0) {
            fresh = true;  // an empty file: begun anew
        } else if (start.badLines > 0) {
            start.state = KeptStart::State::Damaged;
            start.asidePath = AsideName(folder);
            // Copied while nobody writes it: the copy opens it without
            // letting a writer in.
            file.reset();
            std::string copyError;
            if (!kept::CopyAside(path, start.asidePath, copyError)) {
                // Without a whole copy the damaged lines stay where they
                // are, for a later start to copy: nothing is written to the
                // file this time.
                start.asideError = copyError.empty() ? "复制失败" : copyError;
                return nullptr;
            }
            file = kept::OpenJournalFile(path, kept::OpenMode::Existing, error, missing);
            if (!file) {
                start.state = KeptStart::State::Unusable;
                start.error = error;
                return nullptr;
            }
            needCompaction = true;
        } else {
            start.state = KeptStart::State::Restored;
        }
    }

    std::unique_ptr<KeptJournal> journal(new KeptJournal(folder, list, std::move(file)));
    if (fresh) {
        std::string header;
        kept::AppendHeader(header);
        journal->local_ = header;
        journal->localRecords_ = 2;
        journal->EnqueueBytes();
    } else if (!counts.endsWithNewline) {
        // The torn record gets its end, so the next one starts a line.
        journal->local_ = "\n";
        journal->EnqueueBytes();
    }
    // The rows a replacement took before the process ended, for undo.
    std::string ignored;
    bool replacedMissing = false;
    if (std::unique_ptr<kept::JournalFile> replaced = kept::OpenJournalFile(
            journal->replacedPath_, kept::OpenMode::ReadOnly, ignored, replacedMissing)) {
        auto rows = std::make_unique<LinkList>();
        kept::ReplayCounts replayedCounts;
        ReadKept(*replaced, *rows, replayedCounts);
        if (!rows->Empty()) journal->replaced_ = std::move(rows);
    }
    journal->fileBytes_ = journal->file_->Size();
    journal->fileRecords_ = counts.lines;
    journal->RecountLiveBytes();
    list.SetObserver(journal.get());
    journal->writer_ = std::thread([j = journal.get()] { j->Run(); });
    // The damage goes from the file now, and for good even if the window
    // closes at once: the lines kept aside are not read again.
    if (needCompaction) journal->StartCompaction(true);
    return journal;
}

KeptJournal::KeptJournal(std::string folder, LinkList& list,
                         std::unique_ptr<kept::JournalFile> file)
    : folder_(std::move(folder)),
      path_(kept::JoinPath(folder_, kFileName)),
      newPath_(kept::JoinPath(folder_, "KeptList.new")),
      replacedPath_(kept::JoinPath(folder_, kReplacedName)),
      list_(list),
      file_(std::move(file)) {}

KeptJournal::~KeptJournal() {
    list_.SetObserver(nullptr);
    if (!writer_.joinable()) return;
    try {
        EnqueueBytes();
    } catch (...) {
        local_.clear();
        needRewrite_ = true;
    }
    // Changes the journal missed are put in by a last rewrite.
    if (needRewrite_ || wantRewrite_.load()) {
        retryAfter_ = 0;
        try {
            Rewrite();
        } catch (...) {
            // No memory for a snapshot: the file keeps what it has.
        }
    }
    {
        std::lock_guard<std::mutex> lk(m_);
        stop_ = true;
    }
    wake_.notify_all();
    writer_.join();
    // A clean close: undo goes with the window, and the replaced rows with it.
    kept::RemoveFile(replacedPath_);
}

void KeptJournal::SetFailureHandler(std::function<void(const std::string&)> handler) {
    std::lock_guard<std::mutex> lk(m_);
    onFailure_ = std::move(handler);
}

void KeptJournal::SetRecoveryHandler(std::function<void()> handler) {
    std::lock_guard<std::mutex> lk(m_);
    onRecovery_ = std::move(handler);
}

void KeptJournal::SetStatusWaitHook(std::function<void()> hook) {
    std::lock_guard<std::mutex> lk(m_);
    statusWaitHook_ = std::move(hook);
}

std::string KeptJournal::LastError() const {
    std::lock_guard<std::mutex> lk(m_);
    return lastError_;
}

bool KeptJournal::Compacting() const {
    std::lock_guard<std::mutex> lk(m_);
    return compacting_ || pendingCompactions_.load() > 0;
}

void KeptJournal::RecountLiveBytes() {
    std::uint64_t bytes = 0;
    for (std::size_t i = 0; i < list_.Count(); ++i)
        bytes += kept::RowRecordBytes(list_.Name(i).size(), list_.Address(i).size(),
                                      list_.Key(i).size());
    liveBytes_ = bytes;
}

// Every change goes through here: the record is formatted into local_ and
// handed to the writer. A file that must be rewritten first takes no
// records: the snapshot taken for the rewrite holds this change already.
template <typename F>
void KeptJournal::Change(F format, bool now) noexcept {
    const std::size_t mark = local_.size();
    try {
        if (wantRewrite_.exchange(false)) needRewrite_ = true;
        if (needRewrite_) {
            Rewrite();
            return;
        }
        format(local_);
        ++localRecords_;
        // Records gather here and go to the writer a batch at a time: a lock
        // a row would cost an import of a million rows more than its reading.
        // A decided status goes at once; the rest within kHandOffAge, or at
        // the list's thread's next Idle().
        if (now || local_.size() >= kHandOffBytes || ++sinceClockLook_ >= 64) {
            sinceClockLook_ = 0;
            const auto tick = Clock::now();
            if (now || local_.size() >= kHandOffBytes || tick - handedOff_ >= kHandOffAge)
                EnqueueBytes();
        }
        if (now) WriteNow(handedSeq_);
        MaybeCompact();
    } catch (...) {
        // Memory ran out: this change is not in the file (a record begun is
        // taken back), so the file is rewritten whole as soon as that can be
        // done.
        local_.resize(mark);
        needRewrite_ = true;
    }
}

void KeptJournal::EnqueueBytes() {
    handedOff_ = Clock::now();
    if (local_.empty()) return;
    bool wake = false;
    {
        std::lock_guard<std::mutex> lk(m_);
        if (!queue_.empty() && queue_.back().kind == Item::Kind::Bytes) {
            queue_.back().bytes += local_;
            queue_.back().seq = handedSeq_ + 1;
            queue_.back().records += localRecords_;
        } else {
            Item item;
            item.bytes = local_;
            item.seq = handedSeq_ + 1;
            item.records = localRecords_;
            queue_.push_back(std::move(item));
            wake = true;
        }
        ++handedSeq_;
    }
    local_.clear();
    localRecords_ = 0;
    if (wake) wake_.notify_one();
}

void KeptJournal::Enqueue(Item item) {
    // After the records gathered before it.
    EnqueueBytes();
    {
        std::lock_guard<std::mutex> lk(m_);
        queue_.push_back(std::move(item));
    }
    wake_.notify_one();
}

// The hand-over seq is in the file when this returns. The writer is idle and
// only these bytes wait: they are written here and now, so that they are in
// the file before the window shows the next thing. The writer has them in
// hand, or records before them: they are written in a moment, and waited
// for. A file that takes no records (a rewrite under way, a failure) gets
// them from the rewrite.
void KeptJournal::WriteNow(std::uint64_t seq) {
    std::unique_lock<std::mutex> lk(m_);
    bool told = false;
    for (;;) {
        if (writtenSeq_ >= seq || !file_ || frozen_ || broken_ || stop_) return;
        if (!busy_ && queue_.size() == 1 && queue_.front().kind == Item::Kind::Bytes) break;
        if (!told && statusWaitHook_) {
            told = true;
            auto hook = statusWaitHook_;
            lk.unlock();
            hook();
            lk.lock();
            continue;
        }
        done_.wait(lk);
    }
    Item item = std::move(queue_.front());
    queue_.pop_front();
    if (compacting_) {
        tail_ += item.bytes;
        tailRecords_ += item.records;
    }
    busy_ = true;
    lk.unlock();
    const bool ok = file_->Append(item.bytes.data(), item.bytes.size());
    const std::string why = ok ? std::string() : file_->Error();
    lk.lock();
    busy_ = false;
    writtenSeq_ = item.seq;
    if (ok) {
        appended_ += item.bytes.size();
        fileBytes_ += item.bytes.size();
        fileRecords_ += item.records;
        MarkDirty();
    } else {
        Fail("无法写入" + path_ + "：" + (why.empty() ? "写入失败" : why), lk);
    }
    lk.unlock();
    wake_.notify_all();
}

void KeptJournal::MaybeCompact() {
    if (pendingCompactions_.load() > 0) return;
    if (Clock::now().time_since_epoch().count() < retryAfter_.load()) return;
    if (fileBytes_.load() > 2 * liveBytes_ + kCompactSlack ||
        fileRecords_.load() > 2 * std::uint64_t{list_.Count()} + kCompactRecords)
        StartCompaction();
}

bool KeptJournal::StartCompaction() { return StartCompaction(false); }

KeptJournal::Item KeptJournal::CompactItem(bool frozen, bool finish) {
    Item item;
    item.kind = Item::Kind::Compact;
    item.frozen = frozen;
    item.finish = finish;
    item.rows = list_.Snapshot();
    item.dropReplaced = dropReplaced_;
    return item;
}

bool KeptJournal::StartCompaction(bool finish) {
    if (pendingCompactions_.load() > 0) return false;
    Item item = CompactItem(false, finish);
    ++pendingCompactions_;
    Enqueue(std::move(item));
    dropReplaced_ = false;
    return true;
}

// The file stops taking records, and a compaction from the rows as they are
// now replaces it: a change it missed is in the snapshot.
bool KeptJournal::Rewrite() {
    if (Clock::now().time_since_epoch().count() < retryAfter_.load()) return false;
    Item item = CompactItem(true, true);
    ++pendingCompactions_;
    Enqueue(std::move(item));
    needRewrite_ = false;
    dropReplaced_ = false;
    return true;
}

void KeptJournal::Idle() {
    try {
        EnqueueBytes();
        if (wantRewrite_.exchange(false)) needRewrite_ = true;
        if (needRewrite_) {
            Rewrite();
            return;
        }
        MaybeCompact();
    } catch (...) {
        needRewrite_ = true;
    }
}

void KeptJournal::WaitWritten() {
    try {
        EnqueueBytes();
    } catch (...) {
        local_.clear();
        needRewrite_ = true;
    }
    std::unique_lock<std::mutex> lk(m_);
    done_.wait(lk, [&] { return queue_.empty() && !busy_ && !compacting_; });
}

void KeptJournal::RowAdded(std::size_t index) noexcept {
    Change(
        [&](std::string& out) {
            kept::AppendRow(out, list_, index);
            liveBytes_ += kept::RowRecordBytes(
                list_.Name(index).size(), list_.Address(index).size(), list_.Key(index).size());
        },
        false);
}

void KeptJournal::RowsCleared() noexcept {
    Change(
        [&](std::string& out) {
            kept::AppendClear(out);
            liveBytes_ = 0;
        },
        false);
}

void KeptJournal::StatusSettled(std::size_t index) noexcept {
    Change([&](std::string& out) { kept::AppendStatus(out, index, list_.SettledStatus(index)); },
           true);
}

void KeptJournal::TickChanged(std::size_t index) noexcept {
    Change([&](std::string& out) { kept::AppendTick(out, index, list_.Ticked(index)); }, false);
}

void KeptJournal::TicksChanged(TickCommand command) noexcept {
    Change([&](std::string& out) { kept::AppendTicks(out, command); }, false);
    // A tick command is replayed over every row: counted as the records of
    // a few of them (a row's record costs a hundred times a tick's flip), so
    // that 全选 pressed over and over on a million rows cannot make a start
    // slower than the rows themselves.
    localRecords_ += list_.Count() / 64;
}

void KeptJournal::RowsRemoved(const std::vector<std::uint32_t>& positions) noexcept {
    // Formatted on the writer's thread: half a million places are a few
    // megabytes of text.
    ChangeOnWriter(Item::Kind::Remove, positions);
}

void KeptJournal::RowsRestored(const std::vector<std::uint32_t>& positions) noexcept {
    // The rows' text is written from a snapshot on the writer's thread.
    ChangeOnWriter(Item::Kind::Inserts, positions);
}

void KeptJournal::ChangeOnWriter(Item::Kind kind,
                                 const std::vector<std::uint32_t>& positions) noexcept {
    try {
        if (wantRewrite_.exchange(false)) needRewrite_ = true;
        RecountLiveBytes();
        if (needRewrite_) {
            Rewrite();
            return;
        }
        Item item;
        item.kind = kind;
        item.positions = positions;
        item.records = kind == Item::Kind::Inserts ? positions.size() : 1;
        if (kind == Item::Kind::Inserts) item.rows = list_.Snapshot();
        Enqueue(std::move(item));
        MaybeCompact();
    } catch (...) {
        needRewrite_ = true;
    }
}

void KeptJournal::AllRowsTaken() noexcept {
    // The journal as it stands replays to the rows taken: once the records
    // before this one are in it, it is put aside whole as the replaced rows,
    // and a new one begins. A file behind the list (a failure, memory)
    // holds no such rows: the replaced rows kept before go, and the rewrite
    // to come starts the new file.
    try {
        EnqueueBytes();
        if (wantRewrite_.exchange(false)) needRewrite_ = true;
        liveBytes_ = 0;
        Item item;
        item.kind = Item::Kind::Replace;
        item.keep = !needRewrite_;
        dropReplaced_ = false;
        Enqueue(std::move(item));
        if (needRewrite_) Rewrite();
    } catch (...) {
        needRewrite_ = true;
    }
}

void KeptJournal::RowsReplaced() noexcept {
    // Writing every row as records would cost what a compaction costs, and
    // the file would still need one: the rows as they now are go straight
    // into a new file. Undo brought back the replaced rows (the only rows
    // that come back whole): they are the list's again, and the copy of
    // them goes once the new file is in.
    try {
        RecountLiveBytes();
        dropReplaced_ = true;
        wantRewrite_ = false;
        // A compaction queued or under way from older rows is put aside by
        // the writer when it comes to this one.
        needRewrite_ = true;
        Rewrite();
    } catch (...) {
        needRewrite_ = true;
    }
}

void KeptJournal::TicksRestored() noexcept {
    // Many ticks set at once (undo of a tick command over a million rows):
    // one record a row would be a compaction's worth of text on the
    // window's thread, so the file is rewritten from a snapshot on the
    // writer's thread instead. The rows a replacement took stay kept: the
    // list is still the one that came after it.
    try {
        RecountLiveBytes();
        wantRewrite_ = false;
        needRewrite_ = true;
        Rewrite();
    } catch (...) {
        needRewrite_ = true;
    }
}

// Until the journal has a record of its own for a new order, the file is
// rewritten from the rows as they now stand, as after a replacement: a
// snapshot handed to the writer, so the window does not wait on the disk.
void KeptJournal::RowsReordered(const std::vector<std::uint32_t>&) noexcept { RowsReplaced(); }

// The writer's thread from here on.

std::string KeptJournal::Expand(Item& item) {
    std::string bytes;
    switch (item.kind) {
        case Item::Kind::Bytes:
            return std::move(item.bytes);
        case Item::Kind::Remove:
            kept::AppendRemove(bytes, item.positions);
            break;
        case Item::Kind::Inserts:
            for (const std::uint32_t at : item.positions) kept::AppendInsert(bytes, item.rows, at);
            break;
        case Item::Kind::Compact:
        case Item::Kind::Replace:
            break;
    }
    return bytes;
}

void KeptJournal::MarkDirty() {
    if (!dirty_) dirtySince_ = Clock::now();
    dirty_ = true;
}

// What was written goes down to the disk; a flush that fails is a write
// that failed: what it held may be lost.
void KeptJournal::FlushFile(std::unique_lock<std::mutex>& lk) {
    // Not busy: a decided status may be appended on the list's thread while
    // the disk catches up. Only this thread replaces the file, so it stays
    // open meanwhile.
    dirty_ = false;
    kept::JournalFile* file = file_.get();
    lk.unlock();
    const bool ok = file->Flush();
    const std::string why = ok ? std::string() : file->Error();
    lk.lock();
    if (!ok) Fail("无法写入" + path_ + "：" + (why.empty() ? "写入失败" : why), lk);
}

// A replacement took every row: the journal, which replays to them, becomes
// the replaced rows in one rename, and a new one begins.
void KeptJournal::PutAside(const Item& item, std::unique_lock<std::mutex>& lk) {
    if (compacting_) {
        // Its rows are the ones replaced: it is finished first, so that
        // what is put aside holds them.
        mustFinish_ = true;
        while (newFile_ && compactNext_ < compactRows_.Count()) {
            lk.unlock();
            WriteSlice();
            lk.lock();
        }
        FinishCompaction(lk);
    }
    replacedStale_ = false;
    if (!item.keep || broken_ || !file_) {
        // The file is behind the list: the rows it replays to are not the
        // ones taken, and the replaced rows kept before are not the last.
        lk.unlock();
        kept::RemoveFile(replacedPath_);
        lk.lock();
        return;
    }
    busy_ = writerBusy_ = true;
    lk.unlock();
    std::string error;
    bool ok = file_->Flush();
    if (!ok) error = file_->Error();
    bool aside = false;
    if (ok) {
        // Closed for the rename, as a compaction closes it.
        file_.reset();
        aside = kept::ReplaceAtomically(path_, replacedPath_, error);
        bool missing = false;
        file_ = kept::OpenJournalFile(
            path_, aside ? kept::OpenMode::CreateNew : kept::OpenMode::Existing, error, missing);
        ok = file_ != nullptr;
    }
    std::string bytes;
    if (aside) {
        kept::AppendHeader(bytes);
    } else {
        // The old file goes on (another program holds it, say): it takes the
        // clear, and the rows taken live in memory only.
        kept::RemoveFile(replacedPath_);
        kept::AppendClear(bytes);
    }
    ok = ok && file_->Append(bytes.data(), bytes.size());
    if (!ok && file_ && error.empty()) error = file_->Error();
    lk.lock();
    busy_ = writerBusy_ = false;
    if (!ok) {
        Fail("无法写入" + path_ + "：" + (error.empty() ? "写入失败" : error), lk);
        return;
    }
    appended_ += bytes.size();
    if (aside) {
        fileBytes_ = bytes.size();
        fileRecords_ = 2;
    } else {
        fileBytes_ += bytes.size();
        fileRecords_ += 1;
    }
    MarkDirty();
}

void KeptJournal::Fail(const std::string& what, std::unique_lock<std::mutex>& lk) {
    // The journal may now end in a torn record and misses this one: nothing
    // more is appended until a rewrite from the list replaces it.
    broken_ = true;
    failed_ = true;
    lastError_ = what;
    retryAfter_ = (Clock::now() + kRetryDelay).time_since_epoch().count();
    wantRewrite_ = true;
    done_.notify_all();  // a decided status waiting for its write
    auto handler = onFailure_;
    // Busy while the handler hears of it without the lock: WaitWritten does
    // not return before the failure has been told.
    const bool wasBusy = busy_;
    busy_ = true;
    lk.unlock();
    if (handler) handler(what);
    lk.lock();
    busy_ = wasBusy;
    done_.notify_all();
}

void KeptJournal::BeginCompaction(Item& item, std::unique_lock<std::mutex>& lk) {
    if (compacting_) AbortCompaction(lk);
    compacting_ = true;
    frozen_ = item.frozen;
    mustFinish_ = item.finish;
    if (item.frozen) broken_ = false;  // what was dropped is in this snapshot
    if (item.dropReplaced) replacedStale_ = true;
    tail_.clear();
    tailRecords_ = 0;
    compactRows_ = std::move(item.rows);
    compactNext_ = 0;
    busy_ = writerBusy_ = true;  // the new file is made while no one appends
    lk.unlock();
    std::string error;
    bool missing = false;
    std::unique_ptr<kept::JournalFile> file =
        kept::OpenJournalFile(newPath_, kept::OpenMode::CreateNew, error, missing);
    std::string header;
    kept::AppendHeader(header);
    const bool ok = file && file->Append(header.data(), header.size());
    if (file && !ok) error = file->Error();
    if (!ok && error.empty()) error = "写入失败";
    lk.lock();
    busy_ = writerBusy_ = false;
    if (!ok) {
        file.reset();
        kept::RemoveFile(newPath_);
        compacting_ = false;
        --pendingCompactions_;
        compactRows_ = LinkListSnapshot();
        if (frozen_) {
            Fail("无法写入" + newPath_ + "：" + error, lk);
        } else {
            retryAfter_ = (Clock::now() + kRetryDelay).time_since_epoch().count();
        }
        frozen_ = false;
        done_.notify_all();
        return;
    }
    compacted_ += header.size();
    newFile_ = std::move(file);
}

void KeptJournal::WriteSlice() {
    std::string bytes;
    const std::size_t end = std::min(compactRows_.Count(), compactNext_ + kSliceRows);
    for (std::size_t i = compactNext_; i < end; ++i) kept::AppendRow(bytes, compactRows_, i);
    compactNext_ = end;
    if (!newFile_->Append(bytes.data(), bytes.size())) {
        newFile_.reset();
        return;
    }
    compacted_ += bytes.size();
}

void KeptJournal::AbortCompaction(std::unique_lock<std::mutex>& lk) {
    --pendingCompactions_;
    newFile_.reset();
    kept::RemoveFile(newPath_);
    compactRows_ = LinkListSnapshot();
    compacting_ = false;
    tail_.clear();
    tailRecords_ = 0;
    // A journal that stopped taking records is behind the list now.
    if (frozen_) {
        broken_ = true;
        wantRewrite_ = true;
    }
    frozen_ = false;
    (void)lk;
}

void KeptJournal::FinishCompaction(std::unique_lock<std::mutex>& lk) {
    busy_ = writerBusy_ = true;
    std::string tail = std::move(tail_);
    tail_.clear();
    const std::uint64_t records = compactRows_.Count() + 2 + tailRecords_;
    tailRecords_ = 0;
    const bool frozen = frozen_;
    const bool dropReplaced = replacedStale_;
    lk.unlock();
    std::string error;
    bool ok = newFile_ && newFile_->Append(tail.data(), tail.size()) && newFile_->Flush();
    if (!ok) error = newFile_ ? newFile_->Error() : "写入失败";
    const std::uint64_t size = ok ? newFile_->Size() : 0;
    newFile_.reset();
    if (ok) {
        // The old file is closed before the rename: Windows renames over an
        // open file only when every opener allowed it.
        file_.reset();
        ok = kept::ReplaceAtomically(newPath_, path_, error);
        bool missing = false;
        std::string reopenError;
        file_ = kept::OpenJournalFile(path_, kept::OpenMode::Existing, reopenError, missing);
        if (ok && !file_) {
            ok = false;
            error = reopenError;
        }
    }
    if (error.empty()) error = "写入失败";
    if (!ok) kept::RemoveFile(newPath_);
    // The replaced rows are the list's again, and in the file now.
    if (ok && dropReplaced) kept::RemoveFile(replacedPath_);
    compactRows_ = LinkListSnapshot();
    lk.lock();
    busy_ = writerBusy_ = false;
    compacting_ = false;
    --pendingCompactions_;
    if (ok) {
        compacted_ += tail.size();
        ++compactions_;
        fileBytes_ = size;
        fileRecords_ = records;
        frozen_ = false;
        broken_ = false;
        dirty_ = false;
        if (dropReplaced) replacedStale_ = false;
        if (failed_) {
            // The file follows the list again: the failure told is over.
            failed_ = false;
            lastError_.clear();
            auto handler = onRecovery_;
            busy_ = true;  // as for a failure: told before WaitWritten returns
            lk.unlock();
            if (handler) handler();
            lk.lock();
            busy_ = false;
        }
    } else {
        frozen_ = false;
        if (frozen || !file_) {
            Fail("无法更新" + path_ + "：" + error, lk);
        } else {
            if (!failed_) lastError_ = error;  // the old file is whole and up to date
            retryAfter_ = (Clock::now() + kRetryDelay).time_since_epoch().count();
        }
    }
    done_.notify_all();
}

void KeptJournal::Run() {
    std::unique_lock<std::mutex> lk(m_);
    for (;;) {
        try {
            if (!Step(lk)) break;
        } catch (...) {
            Recover(lk);
        }
    }
}

// Memory ran out on this thread (a 32-bit process with its address space
// full): the record or the compaction in hand is lost, so the journal takes
// nothing more until a rewrite from the list, tried again a little later.
// Nothing here allocates.
void KeptJournal::Recover(std::unique_lock<std::mutex>& lk) noexcept {
    if (!lk.owns_lock()) lk.lock();
    if (writerBusy_) {
        busy_ = false;
        writerBusy_ = false;
    }
    if (compacting_) {
        newFile_.reset();
        try {
            kept::RemoveFile(newPath_);
        } catch (...) {
            // Left for the next start, which removes it.
        }
        compactRows_ = LinkListSnapshot();
        compacting_ = false;
        --pendingCompactions_;
        frozen_ = false;
        tail_.clear();
        tailRecords_ = 0;
    }
    broken_ = true;
    wantRewrite_ = true;
    retryAfter_ = (Clock::now() + kRetryDelay).time_since_epoch().count();
    done_.notify_all();
}

// One step of the writer: a record written, a slice of a compaction, a
// flush, or a wait. False once closing is done.
bool KeptJournal::Step(std::unique_lock<std::mutex>& lk) {
    if (compacting_ && stop_ && !mustFinish_) {
        AbortCompaction(lk);
        done_.notify_all();
        return true;
    }
    // However busy: what was written a while ago goes to the disk before
    // anything else is done.
    if (dirty_ && file_ && Clock::now() - dirtySince_ >= kFlushEvery) {
        FlushFile(lk);
        return true;
    }
    // A compaction goes on between the records that keep coming, a slice
    // for each batch of them, and ends as soon as its rows are written:
    // records taken after that go to the new file only, not twice.
    if (compacting_ && !busy_ && (queue_.empty() || sliceTurn_)) {
        sliceTurn_ = false;
        if (!newFile_ || compactNext_ >= compactRows_.Count()) {
            FinishCompaction(lk);  // a slice that failed ends it as a failure
            return true;
        }
        lk.unlock();
        WriteSlice();
        lk.lock();
        return true;
    }
    if (!queue_.empty() && !busy_) {
        sliceTurn_ = true;
        Item item = std::move(queue_.front());
        queue_.pop_front();
        if (item.kind == Item::Kind::Compact) {
            // Closing: a plain compaction is not worth waiting for, but
            // one the file depends on is finished.
            if (stop_ && !item.finish) {
                --pendingCompactions_;
                return true;
            }
            BeginCompaction(item, lk);
            return true;
        }
        if (item.kind == Item::Kind::Replace) {
            PutAside(item, lk);
            done_.notify_all();
            return true;
        }
        if (broken_ && !compacting_) {
            // The rewrite to come holds it.
            writtenSeq_ = std::max(writtenSeq_, item.seq);
            done_.notify_all();
            return true;
        }
        busy_ = writerBusy_ = true;
        lk.unlock();
        std::string bytes = Expand(item);
        lk.lock();
        if (compacting_) {
            tail_ += bytes;
            tailRecords_ += item.records;
        }
        const bool write = !frozen_ && !broken_ && file_;
        lk.unlock();
        const bool ok = !write || file_->Append(bytes.data(), bytes.size());
        const std::string why = ok ? std::string() : file_->Error();
        lk.lock();
        busy_ = writerBusy_ = false;
        writtenSeq_ = std::max(writtenSeq_, item.seq);
        if (write && ok) {
            appended_ += bytes.size();
            fileBytes_ += bytes.size();
            fileRecords_ += item.records;
            MarkDirty();
        } else if (write) {
            Fail("无法写入" + path_ + "：" + (why.empty() ? "写入失败" : why), lk);
        }
        done_.notify_all();  // a decided status waiting for its write
        return true;
    }
    const bool idle = queue_.empty() && !busy_ && !compacting_;
    if (idle) done_.notify_all();
    if (dirty_ && file_ && queue_.empty()) {
        if (!stop_) {
            // Idle a moment first: more records may be on their way.
            wake_.wait_for(lk, kFlushIdle, [&] { return !queue_.empty() || stop_; });
            if (!queue_.empty()) return true;
        }
        FlushFile(lk);
        return true;
    }
    if (idle && stop_) return false;
    if (dirty_ && file_) {
        // Busy on the list's thread (a decided status): the flush is due in
        // a while even if nothing else comes.
        wake_.wait_until(lk, dirtySince_ + kFlushEvery);
        return true;
    }
    wake_.wait(lk);
    return true;
}

}  // namespace tesmora
