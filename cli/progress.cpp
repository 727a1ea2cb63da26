#include "cli/progress.h"

#include <cmath>

#include "core/translate.h"

ProgressLine::ProgressLine(std::FILE* stream, int total, bool shown) : stream_(stream), total_(total), shown_(shown)
{
    Redraw();
}

void ProgressLine::Done()
{
    ++done_;
    Redraw();
}

void ProgressLine::Clear()
{
    if (shown_)
        std::fputs("\r\033[K", stream_);
}

void ProgressLine::Redraw()
{
    if (!shown_)
        return;
    Clear();
    std::fputs(Text().c_str(), stream_);
    std::fflush(stream_);
}

std::string ProgressLine::Text() const
{
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    if (done_ == 0 || seconds <= 0)
        // TRANSLATORS: files done, then the files in all.
        return Format(_("%d of %d files"), done_, total_);
    const double rate = done_ / seconds;
    const long left = std::lround((total_ - done_) / rate);
    // TRANSLATORS: files done, the files in all, pages a second, then the seconds left.
    return Format(_("%d of %d files, %.1f pages a second, %ld s left"), done_, total_, rate, left);
}
