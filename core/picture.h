#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "core/ansistring.h"
#include "core/bitmap.h"
#include "core/bytesource.h"
#include "core/loadprogress.h"
#include "core/memorybudget.h"

// The content of an image pane: a picture held as a 24-bit bitmap.
class TPicture {
public:
    // Decodes a picture file, reading from source only what it needs, or
    // raises Exception with a sentence that starts with fileName. It asks
    // check before it takes memory for the pixels. The readers of picture
    // formats live above this layer, so whoever makes a picture hands one in.
    using Reader = TBitmap (*)(ByteSource& source, std::string_view fileName, const PictureCheck& check);

    // A load's decoding of a file, which may run on another thread while the
    // picture is shown: progress, when given, hears how far the decoder has
    // got and can cancel it.
    using Decode = std::function<TBitmap(LoadProgress* progress)>;
    // Runs decode for a load of fileName and returns its bitmap, or raises
    // what it raised. A loader may run it elsewhere (a worker, while the
    // window waits) and raise LoadCancelled once the user has cancelled.
    using Loader = std::function<TBitmap(const AnsiString& fileName, const Decode& decode)>;

    // A picture that loads nothing until it is given a reader.
    TPicture() = default;
    explicit TPicture(Reader reader) : reader_(reader) {}
    TPicture(const TPicture&) = delete;
    TPicture& operator=(const TPicture&) = delete;

    void SetReader(Reader reader) { reader_ = reader; }
    // Without a loader a load decodes on the calling thread.
    void SetLoader(Loader loader) { loader_ = std::move(loader); }

    // Reads a picture file and replaces the picture with it. A picture that
    // the memory the system can give cannot hold, with the results of
    // binarizing it, is refused before its pixels are read. On any failure
    // raises Exception naming the file, and the picture stays as it was; a
    // load the user cancels keeps the picture as it was and raises nothing.
    void LoadFromFile(const AnsiString& fileName);

    // The picture as a 24-bit bitmap; empty when nothing is loaded.
    const TBitmap& GetBitmap() const { return bitmap_; }

    // Takes a copy of bitmap as the picture.
    void Assign(const TBitmap& bitmap);

    bool Empty() const { return bitmap_.Empty(); }

    // The file the picture was loaded from, as it was named to LoadFromFile;
    // empty for a copy taken with Assign.
    const AnsiString& GetFileName() const { return fileName_; }

    // Called after every change of the picture, so that its pane can repaint.
    std::function<void()> OnChange;
    // Called once a load has replaced the picture, after OnChange; a copy
    // taken with Assign does not call it.
    std::function<void()> OnLoad;

private:
    TBitmap DecodeFile(const std::string& fileName, LoadProgress* progress) const;
    void Replace(TBitmap bitmap);
    void Changed();

    Reader reader_ = nullptr;
    Loader loader_;
    TBitmap bitmap_;
    AnsiString fileName_;
};
