// The main window's intake of links: link files read into the list (打开,
// drops, the command line, hand-overs from second starts), pastes, and the
// clipboard watch. Kept apart from the window's set-up and its messages.
#include <string>
#include <vector>

#include "app/frmmain.h"
#include "app/frmmainParts.h"
#include "import/PasteLinks.h"
#include "list/LinkFile.h"
#include "list/NewLinks.h"
#include "platform/Clipboard_win.h"
#include "platform/ShellText.h"
#include "platform/Win32Text.h"
#include "wingui/MessagePump.h"

namespace tesmora {

namespace {

// A clipboard another program holds open is tried again four times a second
// for ten seconds before that copy is given up.
constexpr UINT kClipboardRetryMs = 250;
constexpr int kClipboardRetries = 40;
constexpr wchar_t kClipboardBusyText[] = L"剪贴板正被其他程序占用";

// An import gives way to the message loop at least every 10 ms, and at once
// when input is waiting. Asking whether input waits costs a round trip to
// the window server under Wine, so that is asked at most once a millisecond.
class YieldClock {
  public:
    YieldClock() {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        ticksPerMs_ = f.QuadPart / 1000 > 0 ? f.QuadPart / 1000 : 1;
        Reset();
    }
    void Reset() { lastYield_ = lastCheck_ = Now(); }
    bool Due() {
        const long long now = Now();
        if (now - lastYield_ >= 10 * ticksPerMs_) return true;
        if (now - lastCheck_ < ticksPerMs_) return false;
        lastCheck_ = now;
        return (GetQueueStatus(QS_INPUT | QS_POSTMESSAGE) >> 16) != 0;
    }

  private:
    static long long Now() {
        LARGE_INTEGER t;
        QueryPerformanceCounter(&t);
        return t.QuadPart;
    }
    long long ticksPerMs_;
    long long lastYield_ = 0, lastCheck_ = 0;
};

}  // namespace

bool frmmain::YieldToMessages() {
    if (!DispatchPendingMessages()) {
        // The quit is posted again for the main loop, so the application
        // still ends; the import stops here.
        quitSeen_ = true;
        return false;
    }
    return hwnd_ != nullptr;
}

void frmmain::ImportLinkFile(const std::string& path) {
    ImportLinkFiles(std::vector<std::string>{path});
}

void frmmain::ImportLinkFiles(const std::vector<std::string>& paths) {
    if (paths.empty() || (paths.size() == 1 && paths[0].empty())) return;
    if (RefuseWhileRunning(hwnd_)) return;
    {
        // Pastes made while a file is read wait for the outermost read to
        // end, so that they neither land between its rows nor are checked
        // for duplicates against only the rows read so far.
        struct Reading {
            int& depth;
            explicit Reading(int& d) : depth(d) { ++depth; }
            ~Reading() { --depth; }
        } reading(importDepth_);
        ReadLinkFiles(paths);
    }
    if (importDepth_ == 0) {
        AppendHeldPastes();
        if (!handOvers_.empty() && hwnd_) PostMessageW(hwnd_, WM_APP_HANDED_OVER, 0, 0);
    }
}

void frmmain::ReadLinkFiles(const std::vector<std::string>& paths) {
    std::string problems, notes;
    bool replaced = false;
    std::uint64_t serial = 0, generation = 0;
    YieldClock clock;
    unsigned yields = 0;
    for (const std::string& path : paths) {
        LinkFileReader reader;
        std::string error;
        if (!reader.Open(path, kSystemCodePage, &error)) {
            problems += "无法打开链接文件：\n" + path + "\n" + error + "\n\n";
            continue;
        }
        if (!replaced) {
            // The list goes only once a file has opened. From here a newer
            // import, or a clear from elsewhere, ends this one: the list then
            // holds one import's rows, never a mix.
            serial = ++importSerial_;
            list_.ClearLinkList();
            generation = list_.Model().Generation();
            replaced = true;
        }
        for (;;) {
            // Give way to the window before a line, but skip the empty
            // message checks while no input waits and the last one was only
            // just now.
            if (clock.Due()) {
                // The count and the header follow a few times a second; every
                // refresh repaints the list, which would cost more than the load.
                if (++yields % 16 == 0) list_.Sync();
                if (!YieldToMessages() || serial != importSerial_ ||
                    list_.Model().Generation() != generation) {
                    return;
                }
                clock.Reset();
            }
            const auto step = reader.Next();
            if (step == LinkFileReader::Step::End) break;
            if (step == LinkFileReader::Step::Link)
                list_.AddLinkEntry(reader.Name(), reader.Address(), {});
        }
        if (reader.ReadFailed())
            problems += "链接文件只读取了一部分：\n" + path +
                        "\n读取时出错，出错前读到的链接已在列表中。\n\n";
        const std::string note = reader.OtherEncodingNote();
        if (!note.empty()) notes += (notes.empty() ? "" : "；") + note;
    }
    list_.Sync();
    // Lines pasted in from a file of the other encoding were read in it: say
    // so, as the file's own encoding would have garbled their addresses.
    // And whether links downloaded before came in.
    if (const std::string taken = listCommands_.TakenNote(); !taken.empty())
        notes += (notes.empty() ? "" : "；") + taken;
    if (!notes.empty() && hwnd_) ShowNote(Utf8ToWide(notes));
    if (problems.empty() || !hwnd_) return;
    problems += replaced ? "其余的链接文件已读入列表。" : "列表没有改变。";
    MessageBoxW(hwnd_, Utf8ToWide(problems).c_str(), L"Tesmora", MB_OK | MB_ICONEXCLAMATION);
}

void frmmain::AppendHeldPastes() {
    if (heldPastes_.empty()) return;
    const std::vector<std::string> texts = std::move(heldPastes_);
    heldPastes_.clear();
    if (!hwnd_) return;
    PasteResult total;
    for (const std::string& text : texts) {
        const PasteResult result = AppendPastedLinks(text, list_.Model());
        total.found += result.found;
        total.added += result.added;
    }
    list_.Sync();
    ShowNote(Utf8ToWide(PasteResultText(total)));
}

void frmmain::PasteLinks(const std::string& text) {
    if (importDepth_ > 0) {
        heldPastes_.push_back(text);
        ShowNote(L"正在读取链接文件，粘贴的链接读完后再加入");
        return;
    }
    // Allowed during a run: the rows go past the run's last row.
    const PasteResult result = AppendPastedLinks(text, list_.Model());
    list_.Sync();
    ShowNote(Utf8ToWide(PasteResultText(result)));
}

void frmmain::AddLinksFromFile(const std::string& path) {
    // Read aside, yielding as an import does; the list goes on meanwhile
    // (a run, a paste), and the new links go to its end once all are read.
    LinkList links;
    LinkFileReader reader;
    std::string error;
    if (!reader.Open(path, kSystemCodePage, &error)) {
        MessageBoxW(
            hwnd_,
            Utf8ToWide("无法打开链接文件：\n" + path + "\n" + error + "\n\n列表没有改变。").c_str(),
            L"Tesmora", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    YieldClock clock;
    for (;;) {
        if (clock.Due()) {
            if (!YieldToMessages()) return;
            clock.Reset();
        }
        const auto step = reader.Next();
        if (step == LinkFileReader::Step::End) break;
        if (step == LinkFileReader::Step::Link)
            links.AddLinkEntry(reader.Name(), reader.Address(), {});
    }
    const std::size_t added = AppendLinksNotHeld(links, list_.Model());
    list_.Sync();
    const std::string note = reader.OtherEncodingNote();
    const std::string taken = listCommands_.TakenNote(list_.Model().Count() - added);
    const std::wstring said =
        Utf8ToWide("添加了" + std::to_string(added) + "个链接" + (note.empty() ? "" : "；" + note) +
                   (taken.empty() ? "" : "；" + taken));
    // What the start said (Ctrl+Z brings back the list a file replaced)
    // still holds: it stays first.
    const std::wstring shown = TextOf(lblResult_);
    if (!running_ && !startNote_.empty() && shown.rfind(startNote_, 0) == 0) {
        ShowStripText(startNote_ + L"；" + said);
        return;
    }
    ShowNote(said);
}

void frmmain::TakeHandOvers() {
    // One at a time: a file read yields, and another hand-over may come in
    // meanwhile; it waits its turn in handOvers_. While a link file is read
    // into the list, they wait for its end, as pastes do, so that their rows
    // do not land among its rows; during the start-up they wait for its end.
    while (!handOvers_.empty() && hwnd_ && importDepth_ == 0 && !startingUp_) {
        const std::wstring path = std::move(handOvers_.front());
        handOvers_.erase(handOvers_.begin());
        if (path.empty()) continue;
        // Any program may hand a path over: one naming a pipe or a device
        // would hold this window in its first read, so it is not read.
        if (NamesPipeOrDevice(path)) {
            MessageBoxW(
                hwnd_,
                (L"无法打开链接文件：\n" + path + L"\n这不是磁盘上的文件。\n\n列表没有改变。")
                    .c_str(),
                L"Tesmora", MB_OK | MB_ICONEXCLAMATION);
            continue;
        }
        AddLinksFromFile(WideToUtf8(path));
    }
}

ClipboardRead frmmain::PasteFromClipboard(int attempts) {
    std::string text;
    const ClipboardRead read = ReadClipboard(hwnd_, text, attempts);
    // Held by another program is not empty: the text is still to come.
    if (read == ClipboardRead::Busy)
        ShowNote(kClipboardBusyText);
    else
        PasteLinks(text);
    return read;
}

void frmmain::TakeWatchedClipboard(bool retry) {
    KillTimer(hwnd_, IDT_CLIPBOARD_RETRY);
    if (!retry) clipboardRetries_ = 0;
    // New text from any program but this one: 复制该网址, and Ctrl+C in the
    // smart-import window's boxes, copy what the user already has.
    if (!clipboardWatch_.Watching() || ClipboardOwnedByThisProcess() ||
        !(IsClipboardFormatAvailable(CF_UNICODETEXT) || IsClipboardFormatAvailable(CF_TEXT)))
        return;
    // The first try waits a little for the copying program to let go; the
    // retries do not hold the window.
    if (PasteFromClipboard(retry ? 1 : 10) == ClipboardRead::Busy &&
        ++clipboardRetries_ <= kClipboardRetries)
        SetTimer(hwnd_, IDT_CLIPBOARD_RETRY, kClipboardRetryMs, nullptr);
}

void frmmain::SetWatchClipboard(bool on) {
    if (on == clipboardWatch_.Watching()) return;
    if (on) {
        if (!clipboardWatch_.Start(hwnd_)) return;
    } else {
        clipboardWatch_.Stop();
        KillTimer(hwnd_, IDT_CLIPBOARD_RETRY);
    }
    CheckMenuItem(GetMenu(hwnd_), IDM_WATCH_CLIPBOARD,
                  MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
}

}  // namespace tesmora
