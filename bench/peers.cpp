#include "peers.h"

#include <benchmark/benchmark.h>

// gdk-pixbuf's headers before Qt's, whose "signals" keyword they use as a name.
#ifdef BINARIZER_WITH_GDK_PIXBUF
#include <gdk-pixbuf/gdk-pixbuf.h>
#endif

#include <QImage>
#include <QString>

#ifdef BINARIZER_WITH_OPENCV_IMGCODECS
#include <opencv2/imgcodecs.hpp>
#endif
#ifdef BINARIZER_WITH_STB
#include <stb/stb_image.h>
#endif

namespace {

// What users of Qt write: the picture, then the 24-bit format that the
// reader gives too.
bool LoadQt(const std::string& path)
{
    const QImage image = QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB888);
    benchmark::DoNotOptimize(image.constBits());
    return !image.isNull();
}

#ifdef BINARIZER_WITH_OPENCV_IMGCODECS
bool LoadOpenCv(const std::string& path)
{
    const cv::Mat image = cv::imread(path, cv::IMREAD_COLOR); // BGR, 8 bits a channel
    benchmark::DoNotOptimize(image.data);
    return !image.empty();
}
#endif

#ifdef BINARIZER_WITH_STB
bool LoadStb(const std::string& path)
{
    int width = 0, height = 0, channels = 0;
    stbi_uc* pixels = stbi_load(path.c_str(), &width, &height, &channels, 3);
    benchmark::DoNotOptimize(pixels);
    stbi_image_free(pixels);
    return pixels != nullptr;
}
#endif

#ifdef BINARIZER_WITH_GDK_PIXBUF
// RGB, or RGBA where the file may hold alpha (32 bits a pixel): its own
// choice, which a user of it keeps.
bool LoadGdkPixbuf(const std::string& path)
{
    GError* error = nullptr;
    GdkPixbuf* image = gdk_pixbuf_new_from_file(path.c_str(), &error);
    if (!image) {
        g_error_free(error);
        return false;
    }
    benchmark::DoNotOptimize(gdk_pixbuf_read_pixels(image));
    g_object_unref(image);
    return true;
}
#endif

} // namespace

std::vector<PeerLoader> PeerLoaders()
{
    std::vector<PeerLoader> peers{{"Qt", LoadQt}};
#ifdef BINARIZER_WITH_OPENCV_IMGCODECS
    peers.push_back({"OpenCV", LoadOpenCv});
#endif
#ifdef BINARIZER_WITH_STB
    peers.push_back({"stb_image", LoadStb});
#endif
#ifdef BINARIZER_WITH_GDK_PIXBUF
    peers.push_back({"gdk-pixbuf", LoadGdkPixbuf});
#endif
    return peers;
}
