#include "player/BatchRun.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include "player/ModWait.h"

namespace tesmora {

namespace {

// The poll interval while a row is watched.
constexpr std::int32_t kPollMs = 800;

// PlayState values the run knows; every other value is a failure.
constexpr std::int32_t kStateReady = 0;  // the player refused the link: "失败(就绪)"
constexpr std::int32_t kStateTaken1 = 3;
constexpr std::int32_t kStateTaken2 = 4;
constexpr std::int32_t kStateUndecided = 10;

}  // namespace

std::int32_t ReadingToInt32(PlayerReading reading) {
    if (!reading || !std::isfinite(*reading)) return 0;
    const double value = *reading;
    double whole = std::floor(value);
    // value - floor(value) is exact for every double, so the halfway test is too.
    const double fraction = value - whole;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0)) whole += 1.0;
    if (whole < static_cast<double>(std::numeric_limits<std::int32_t>::min()) ||
        whole > static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
        return 0;
    }
    return static_cast<std::int32_t>(whole);
}

void LinkListBatch::SetStatus(std::size_t index, LinkStatus status) {
    if (index >= list_.Count()) return;
    list_.SetStatus(index, status);
    if (rowChanged_) rowChanged_(index);
}

std::string BatchSummaryText(std::int32_t succeeded, std::int32_t failed) {
    return "已完成任务，共成功" + std::to_string(succeeded) + "个,失败" + std::to_string(failed) +
           "个，请在qvod快播里点击全部接收,以完成后续下载。";
}

std::string BatchProgressText(const BatchProgress& progress) {
    const std::string counts = "成功" + std::to_string(progress.succeeded) + "个，失败" +
                               std::to_string(progress.failed) + "个";
    if (progress.stage == BatchProgress::Stage::Ended) return "上次下载：" + counts;
    return "正在下载：第" + std::to_string(progress.place) + "/" + std::to_string(progress.total) +
           "个，" + counts;
}

std::int32_t ParseLinkTimeout(std::string_view text) {
    if (text.empty()) return 0;
    std::int32_t seconds = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return 0;
        seconds = seconds * 10 + (c - '0');
        // Checked at every digit, so a long number cannot overflow.
        if (seconds > kMaxLinkTimeoutSeconds) return 0;
    }
    return seconds;
}

BatchRunResult RunBatchDownload(BatchPlayer& player, BatchList& list, BatchWait& wait,
                                BatchWindow& window, RunFlags& flags, const BatchOptions& options) {
    BatchRunResult result;

    // A stop is acted on when it is requested, and always once the window is
    // gone (its unload requests one, but nothing may rely on that order).
    auto stopSeen = [&flags] {
        if (flags.StopRequested != 1 && !flags.WindowGone) return false;
        flags.StopRequested = 0;
        return true;
    };
    // The rows are those of the list as it is now. Appending keeps every
    // index naming its row; emptying the list bumps its generation, and from
    // then on an index names a row the run never saw.
    const std::uint64_t generation = list.Generation();
    auto listReplaced = [&] {
        if (list.Generation() == generation) return false;
        result.listReplaced = true;
        return true;
    };
    // A write is dropped when the row is no longer the run's, or the window
    // is gone.
    auto writeStatus = [&](std::size_t index, LinkStatus status) {
        if (!flags.WindowGone && !listReplaced() && index < list.Count())
            list.SetStatus(index, status);
    };
    // What the window shows of the run; nothing once the window is gone.
    BatchProgress progress;
    auto showProgress = [&](BatchProgress::Stage stage) {
        if (flags.WindowGone) return;
        progress.stage = stage;
        progress.succeeded = result.succeeded;
        progress.failed = result.failed;
        window.ShowProgress(progress);
    };
    // The row handed to the player and not yet decided.
    constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
    std::size_t watched = kNone;
    auto decide = [&](std::size_t index, LinkStatus status) {
        watched = kNone;
        writeStatus(index, status);
        if (status == LinkStatus::Success) {
            ++result.succeeded;
        } else {
            ++result.failed;
        }
        showProgress(BatchProgress::Stage::Decided);
    };
    const std::int64_t limitMs =
        options.linkTimeoutSeconds > 0 && options.linkTimeoutSeconds <= kMaxLinkTimeoutSeconds
            ? std::int64_t{options.linkTimeoutSeconds} * 1000
            : 0;

    // A stop requested before this run began was meant for an earlier one.
    flags.StopRequested = 0;
    window.DisableRunControls();
    // The rows are fixed at the start: rows appended meanwhile are not
    // walked.
    const std::size_t lastPosition =
        std::min<std::size_t>(list.Count(), std::numeric_limits<std::int32_t>::max());
    // The rows the run will hand over, as far as the start can tell: those
    // ticked now; no check mark can change while the list is disabled.
    for (std::size_t index = 0; index < lastPosition; ++index)
        if (list.Ticked(index)) ++progress.total;

    std::exception_ptr failure;
    try {
        for (std::size_t index = 0; index < lastPosition && !result.stopped; ++index) {
            if (stopSeen()) {
                result.stopped = true;
                break;
            }
            if (listReplaced()) break;
            if (index >= list.Count() || !list.Ticked(index)) continue;

            watched = index;
            writeStatus(index, LinkStatus::Connecting);
            ++progress.place;
            // Whatever happened to the list meanwhile, the place never
            // shows beyond the total.
            progress.total = std::max(progress.total, progress.place);
            progress.row = index;
            showProgress(BatchProgress::Stage::HandOver);
            const std::string address = list.Address(index);
            wait.ProcessMessages();
            // Emptied during the pass: the row is gone before the player
            // had it, so it is neither handed over nor counted.
            if (listReplaced()) {
                watched = kNone;
                break;
            }

            player.Stop();
            player.SetMute(true);
            player.SetQvodAdUrl("");
            player.SetUrl(address);
            player.Play();
            // The time limit counts from here: the link is with the player.
            const std::int64_t watchStart = limitMs ? wait.NowMs() : 0;

            for (;;) {
                if (stopSeen()) {
                    decide(index, LinkStatus::Failed);
                    result.stopped = true;
                    break;
                }
                try {
                    wait.Wait(kPollMs);
                } catch (const WaitError&) {
                    // A failed wait only shortens this poll.
                }
                if (ReadingToInt32(player.Downrate()) >= 1) {
                    decide(index, LinkStatus::Success);
                    break;
                }
                const std::int32_t state = ReadingToInt32(player.PlayState());
                if (state == kStateUndecided) {
                    if (limitMs && wait.NowMs() - watchStart >= limitMs) {
                        decide(index, LinkStatus::FailedTimeout);
                        break;
                    }
                    continue;
                }
                if (state == kStateReady) {
                    decide(index, LinkStatus::FailedReady);
                } else if (state == kStateTaken1 || state == kStateTaken2) {
                    decide(index, LinkStatus::Success);
                } else {
                    decide(index, LinkStatus::Failed);
                }
                break;
            }
        }
    } catch (...) {
        // Something unforeseen (memory, most likely) ends the run like a
        // stop: the row in hand fails, no further row is taken, and the
        // ending below still runs before the error goes on to the caller.
        failure = std::current_exception();
        result.stopped = true;
        if (watched != kNone) {
            try {
                decide(watched, LinkStatus::Failed);
            } catch (...) {
            }
        }
    }

    // A stop that came in the poll that decided the last row found nothing
    // left to stop; it must not end the next run.
    flags.StopRequested = 0;

    // The ending, whatever ended the run: each step is taken even when one
    // before it fails, and the first error is the one passed on.
    auto step = [&failure](auto&& action) {
        try {
            action();
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    };
    if (!flags.WindowGone) step([&] { showProgress(BatchProgress::Stage::Ended); });
    if (!flags.WindowGone) step([&] { window.EnableRunControls(); });
    step([&] { player.Stop(); });
    if (!flags.WindowGone) {
        step([&] {
            window.ShowSummary(BatchSummaryText(result.succeeded, result.failed));
            result.summaryShown = true;
        });
    }
    if (failure) std::rethrow_exception(failure);
    return result;
}

}  // namespace tesmora
