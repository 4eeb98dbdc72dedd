#include "WarmUp.h"

#include <system_error>

#include <fontconfig/fontconfig.h>

#include <QBuffer>
#include <QImageReader>

TWarmUp::TWarmUp(std::function<void()> work)
{
    try {
        FThread = std::thread(std::move(work));
    } catch (const std::system_error &) {
        // No thread to be had.
    }
}

TWarmUp::~TWarmUp()
{
    if (FThread.joinable())
        FThread.join();
}

void ReadFontConfiguration()
{
    FcInit();
}

void LoadImageFormats()
{
    // A 1 x 1 transparent PNG.
    static const char Png[] = "\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR\x00\x00\x00\x01\x00\x00\x00\x01\x08\x06\x00\x00"
                              "\x00\x1f\x15\xc4\x89\x00\x00\x00\x0bIDAT\x78\x9c\x63\x60\x00\x02\x00\x00\x05\x00\x01"
                              "\x7a\x5e\xab\x3f\x00\x00\x00\x00IEND\xae\x42\x60\x82";
    QByteArray bytes = QByteArray::fromRawData(Png, sizeof Png - 1);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);  // no format given: every plugin is asked, so all are loaded
    reader.read();
}
