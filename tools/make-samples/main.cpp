// SPDX-License-Identifier: MIT
// Draws the sample files: a three-page scanned letter (bilevel, Group 4), a photograph-like
// colour page (JPEG), a fax page (bilevel, Group 3) and a grey test chart (8-bit, LZW).
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <cmath>
#include <cstdio>
#include <memory>
#include <tiffio.h>
#include <vector>

namespace {

// Lets TiffPtr call TIFFClose on every return path, including failures part-way through a page.
struct TiffCloser
{
    void operator()(TIFF *tif) const { TIFFClose(tif); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

const char *const LetterText[] = {
    "Dear Ms. Okafor,",
    "",
    "Thank you for your enquiry about the restoration of the Wrenfield mill",
    "drawings. We have now scanned the full set of forty-two sheets and",
    "checked each page against the register kept in the county archive.",
    "",
    "The sheets are in better condition than we feared. Only the elevations",
    "of the east wing show water damage along the lower edge, and the",
    "dimension lines there are still legible under raking light. We have",
    "made two exposures of those pages so that nothing is lost.",
    "",
    "Please find enclosed the schedule of works, the estimate for the",
    "conservation of the linen-backed plans, and a note on storage.",
};

// Renders lines of text on a white grey page, then makes it look scanned: a slight skew,
// a little paper noise, and a threshold to black and white.
QImage scannedPage(int width, int height, const QStringList &lines, int pointSize, quint32 seed)
{
    // Starts white; the painter's block ends before the noise pass touches the pixels, so painting
    // is finished first.
    QImage page(width, height, QImage::Format_Grayscale8);
    page.fill(255);
    {
        QPainter painter(&page);
        painter.setRenderHint(QPainter::Antialiasing);
        // Rotates 0.35 degrees about the page centre to imitate a skewed scan.
        painter.translate(width / 2.0, height / 2.0);
        painter.rotate(0.35);
        painter.translate(-width / 2.0, -height / 2.0);
        QFont font(QStringLiteral("Liberation Serif"));
        // pointSize is applied as a pixel size, and lines advance by 1.5 times it, so 30 gives
        // 45-pixel steps.
        font.setPixelSize(pointSize);
        painter.setFont(font);
        painter.setPen(Qt::black);
        int y = height / 10;
        for (const QString &line : lines) {
            painter.drawText(width / 10, y, line);
            y += pointSize * 3 / 2;
        }
    }
    // The seed makes each page's noise repeatable from run to run.
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y) {
        uchar *row = page.scanLine(y);
        for (int x = 0; x < width; ++x) {
            // Noise lies in -20..19 and the threshold is 140. Pixels of 160 or more always stay
            // white, 120 or less always turn black, and antialiased edges in between fall either
            // way. For example, 150 with noise -15 gives 135, which is black.
            const int noise = static_cast<int>(random.bounded(40)) - 20;
            row[x] = row[x] + noise < 140 ? 0 : 255;
        }
    }
    return page;
}

// Writes one page as a single strip at 1 bit per pixel, min-is-white, with resolution in inches.
// G3 pages use 2D coding with fill bits. Files with more than one page also mark each directory as
// a page, with its zero-based index and the page count.
bool writeBilevelPage(
    TIFF *tif, const QImage &page, uint16_t compression, float dpiX, float dpiY, int pageIndex, int pageCount)
{
    const auto width = static_cast<uint32_t>(page.width());
    const auto height = static_cast<uint32_t>(page.height());
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    if (compression == COMPRESSION_CCITTFAX3)
        TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, GROUP3OPT_2DENCODING | GROUP3OPT_FILLBITS);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, dpiX);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, dpiY);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    if (pageCount > 1) {
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(tif, TIFFTAG_PAGENUMBER, pageIndex, pageCount);
    }
    // Packs 8 pixels per byte, most significant bit first; 1275 pixels take 160 bytes.
    std::vector<uint8_t> row((width + 7) / 8);
    for (uint32_t y = 0; y < height; ++y) {
        // Cleared on every line, because the loop below only sets bits.
        std::fill(row.begin(), row.end(), 0);
        const uchar *grey = page.constScanLine(static_cast<int>(y));
        for (uint32_t x = 0; x < width; ++x) {
            if (grey[x] == 0) // min-is-white: a set bit is black
                row[x / 8] = static_cast<uint8_t>(row[x / 8] | (0x80u >> (x % 8)));
        }
        // Rows are handed over in order, as libtiff requires when writing compressed strips.
        if (TIFFWriteScanline(tif, row.data(), y, 0) < 0)
            return false;
    }
    // Closes this page's directory so the next write on the same handle starts a new page.
    return TIFFWriteDirectory(tif) != 0;
}

bool writeLetter(const QString &folder)
{
    // Three Group 4 pages in one file. 1275 x 1650 pixels at 150 dpi is 8.5 x 11 inches. Seeds 7,
    // 8 and 9 give each page its own noise, and only the last page gets the closing lines.
    TiffPtr tif(TIFFOpen(
        QFile::encodeName(folder + QStringLiteral("/Sample Letter - 3 pages.tif")).constData(), "w"));
    if (!tif)
        return false;
    for (int p = 0; p < 3; ++p) {
        QStringList lines;
        lines << QStringLiteral("Kestrova Conservation Studio                                   page %1 of 3")
                     .arg(p + 1)
              << QString();
        for (const char *line : LetterText)
            lines << QString::fromUtf8(line);
        if (p == 2)
            lines << QString() << QStringLiteral("Yours sincerely,") << QString()
                  << QStringLiteral("A. Lindqvist");
        if (!writeBilevelPage(tif.get(), scannedPage(1275, 1650, lines, 30, 7u + static_cast<quint32>(p)),
                COMPRESSION_CCITTFAX4, 150, 150, p, 3))
            return false;
    }
    return true;
}

bool writeFax(const QString &folder)
{
    // A single Group 3 page, 1728 pixels wide, at 204 x 196 dpi.
    TiffPtr tif(TIFFOpen(QFile::encodeName(folder + QStringLiteral("/Sample Fax.tif")).constData(), "w"));
    if (!tif)
        return false;
    QStringList lines;
    lines << QStringLiteral("FAX   13-12-2026  10:42   FROM: WRENFIELD PARISH OFFICE   P.1/1") << QString()
          << QStringLiteral("To: Kestrova Conservation Studio")
          << QStringLiteral("Re: Mill drawings, sheet 17") << QString()
          << QStringLiteral("The missing title block of sheet 17 has turned up in the vestry")
          << QStringLiteral("cupboard. It is yours to collect any weekday morning.");
    return writeBilevelPage(
        tif.get(), scannedPage(1728, 1100, lines, 34, 99), COMPRESSION_CCITTFAX3, 204, 196, 0, 1);
}

// A smooth value-noise field in 0..1, for hills and cloud texture.
double valueNoise(double x, double y, quint32 seed)
{
    // Hashes a lattice corner to 0..1 by dividing a 32-bit value by its maximum, 4294967295.
    const auto hash = [seed](int ix, int iy) {
        quint32 h = static_cast<quint32>(ix) * 374761393u + static_cast<quint32>(iy) * 668265263u
            + seed * 2246822519u;
        h = (h ^ (h >> 13)) * 1274126177u;
        return static_cast<double>(h ^ (h >> 16)) / 4294967295.0;
    };
    // std::floor rather than truncation keeps negative coordinates in the correct cell.
    const int ix = static_cast<int>(std::floor(x));
    const int iy = static_cast<int>(std::floor(y));
    const double fx = x - ix;
    const double fy = y - iy;
    // The weight t * t * (3 - 2t) gives the blend zero slope at the corners; at fx = 0.5 it is
    // 0.25 * 2 = 0.5.
    const double sx = fx * fx * (3 - 2 * fx);
    const double sy = fy * fy * (3 - 2 * fy);
    const double top = hash(ix, iy) + sx * (hash(ix + 1, iy) - hash(ix, iy));
    const double bottom = hash(ix, iy + 1) + sx * (hash(ix + 1, iy + 1) - hash(ix, iy + 1));
    return top + sy * (bottom - top);
}

// Five octaves, each doubling the frequency, halving the weight from 0.5, and using its own seed.
// The weights sum to 31/32, so the result stays within 0..0.96875.
double fractal(double x, double y, quint32 seed)
{
    double sum = 0;
    double amplitude = 0.5;
    for (int octave = 0; octave < 5; ++octave) {
        sum += amplitude * valueNoise(x, y, seed + static_cast<quint32>(octave));
        x *= 2;
        y *= 2;
        amplitude /= 2;
    }
    return sum;
}

// Layers are painted in order, each overwriting the last: sky gradient, clouds where fractal
// exceeds 0.55, sun, distant ridge, near hills, and a lake below v = 0.85.
QImage landscape(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        uchar *row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const double u = double(x) / width;
            const double v = double(y) / height;
            double r = 70 + 120 * v, g = 120 + 90 * v, b = 200 + 40 * v; // sky
            const double cloud = fractal(u * 6, v * 12, 3);
            if (cloud > 0.55) {
                // Cloud cover ramps from none at 0.55 to full at 0.8.
                const double c = std::min(1.0, (cloud - 0.55) * 4);
                r += (245 - r) * c, g += (245 - g) * c, b += (250 - b) * c;
            }
            // The vertical offset is scaled by height / width so the sun is round in pixels. The
            // disc radius is 0.05 of the width; the glow reaches 0.15, with blend (0.15 - sun) * 5
            // of at most 0.5.
            const double sun = std::hypot(u - 0.75, (v - 0.25) * height / width);
            if (sun < 0.05)
                r = 255, g = 240, b = 200;
            else if (sun < 0.15)
                r += (255 - r) * (0.15 - sun) * 5, g += (230 - g) * (0.15 - sun) * 5;
            // The fixed second coordinate makes ridge and hill a single height per column.
            const double ridge = 0.45 + 0.15 * fractal(u * 3, 0.5, 11);
            const double hill = 0.62 + 0.1 * fractal(u * 5, 2.5, 17);
            if (v > ridge)
                r = 95 - 30 * v, g = 105 - 20 * v, b = 130 - 20 * v;
            if (v > hill) {
                const double t = fractal(u * 40, v * 40, 23);
                r = 40 + 60 * t, g = 90 + 80 * t * (1.2 - v), b = 30 + 30 * t;
            }
            if (v > 0.85) { // a lake mirroring the sky above
                const double wave = 0.02 * std::sin(x * 0.3 + y * 0.9);
                // Mirrors about v = 0.85 with a ripple: the row at v reads row (1.7 - v - wave) *
                // height, clamped into the image, and darkens it, blue least.
                const int my = std::clamp(static_cast<int>((1.7 - v - wave) * height), 0, height - 1);
                const uchar *above = image.constScanLine(my) + 3 * x;
                r = above[0] * 0.7, g = above[1] * 0.75, b = above[2] * 0.85;
            }
            // Clamped so the narrowing cast always lands in 0..255.
            row[3 * x] = static_cast<uchar>(std::clamp(r, 0.0, 255.0));
            row[3 * x + 1] = static_cast<uchar>(std::clamp(g, 0.0, 255.0));
            row[3 * x + 2] = static_cast<uchar>(std::clamp(b, 0.0, 255.0));
        }
    }
    return image;
}

bool writePhoto(const QString &folder)
{
    const QImage image = landscape(800, 528);
    TiffPtr tif(TIFFOpen(QFile::encodeName(folder + QStringLiteral("/Sample Photo.tif")).constData(), "w"));
    if (!tif)
        return false;
    TIFFSetField(tif.get(), TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(image.width()));
    TIFFSetField(tif.get(), TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(image.height()));
    TIFFSetField(tif.get(), TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif.get(), TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif.get(), TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif.get(), TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
    TIFFSetField(tif.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
    // JPEGCOLORMODE_RGB lets libtiff accept RGB rows and do the YCbCr conversion itself. It is a
    // JPEG-codec pseudo-tag, so it must follow COMPRESSION_JPEG.
    TIFFSetField(tif.get(), TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    TIFFSetField(tif.get(), TIFFTAG_JPEGQUALITY, 88);
    // 16 rows hold whole JPEG blocks under libtiff's default 2x2 YCbCr subsampling.
    TIFFSetField(tif.get(), TIFFTAG_ROWSPERSTRIP, 16);
    TIFFSetField(tif.get(), TIFFTAG_XRESOLUTION, 72.0f);
    TIFFSetField(tif.get(), TIFFTAG_YRESOLUTION, 72.0f);
    TIFFSetField(tif.get(), TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    for (int y = 0; y < image.height(); ++y) {
        // libtiff reads width * 3 = 2400 bytes from each RGB888 scanline.
        auto *row = const_cast<uchar *>(image.constScanLine(y)); // libtiff's API is not const
        if (TIFFWriteScanline(tif.get(), row, static_cast<uint32_t>(y), 0) < 0)
            return false;
    }
    return TIFFWriteDirectory(tif.get()) != 0;
}

bool writeGreyChart(const QString &folder)
{
    QImage chart(640, 400, QImage::Format_Grayscale8);
    chart.fill(255);
    {
        QPainter painter(&chart);
        // 16 steps of 17 cover 0 to 255 (15 * 17 = 255), each 37 pixels wide. The ramp below spans
        // the same 592 pixels, with x * 255 / 591 running 0..255.
        for (int step = 0; step < 16; ++step)
            painter.fillRect(20 + step * 37, 60, 37, 120, QColor::fromRgb(step * 17, step * 17, step * 17));
        for (int x = 0; x < 592; ++x)
            painter.fillRect(
                20 + x, 200, 1, 80, QColor::fromRgb(x * 255 / 591, x * 255 / 591, x * 255 / 591));
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPixelSize(22);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(20, 40, QStringLiteral("Wrenfield grey chart: 16 steps and a ramp"));
        font.setPixelSize(16);
        font.setBold(false);
        painter.setFont(font);
        painter.drawText(
            20, 320, QStringLiteral("Compare the steps after conversion at each quality level."));
    }
    TiffPtr tif(
        TIFFOpen(QFile::encodeName(folder + QStringLiteral("/Sample Grey Chart.tif")).constData(), "w"));
    if (!tif)
        return false;
    TIFFSetField(tif.get(), TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(chart.width()));
    TIFFSetField(tif.get(), TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(chart.height()));
    TIFFSetField(tif.get(), TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif.get(), TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif.get(), TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    // The horizontal predictor stores differences between neighbours, which LZW packs tightly on
    // flat steps and a steady ramp.
    TIFFSetField(tif.get(), TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    TIFFSetField(tif.get(), TIFFTAG_ROWSPERSTRIP, 32);
    for (int y = 0; y < chart.height(); ++y) {
        auto *row = const_cast<uchar *>(chart.constScanLine(y)); // libtiff's API is not const
        if (TIFFWriteScanline(tif.get(), row, static_cast<uint32_t>(y), 0) < 0)
            return false;
    }
    return TIFFWriteDirectory(tif.get()) != 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Created before the argument check, since QFont and text drawing need a QGuiApplication.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: make-samples <folder>\n", stderr);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // Short-circuits at the first file that fails; files already written stay in the folder.
    if (!writeLetter(folder) || !writeFax(folder) || !writePhoto(folder) || !writeGreyChart(folder)) {
        std::fputs("make-samples: could not write the sample files\n", stderr);
        return 1;
    }
    return 0;
}
