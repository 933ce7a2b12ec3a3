// SPDX-License-Identifier: MIT
#include "converter.h"

#include "bmpwriter.h"
#include "colourpass.h"
#include "colourprofile.h"
#include "colourtable.h"
#include "halftone.h"
#include "pagedecoder.h"
#include "pageinfo.h"
#include "pagemapper.h"
#include "quantize.h"
#include "rowstream.h"
#include "tifffile.h"

#include <algorithm>
#include <array>

namespace wfc {

namespace {

// Everything one conversion shares between its steps.
struct Job
{
    TiffFile &file;
    const ConvertOptions &options;
    const ConvertLimits &limits;
    ByteSink &sink;
    // Filled by readPageInfo in convertPage before any conversion step uses it.
    PageInfo info;
    Orientation orientation;
    // The output size after orientation; set in convertPage once the orientation tag is known.
    std::uint32_t outWidth = 0;
    std::uint32_t outHeight = 0;
    ColourTable colour; // the page's ICC profile as a transform into sRGB; empty without one
};

unsigned paletteBits(int colours)
{
    // The fewest BMP bits a palette of that size needs: 2 colours give 1 bit, 3 to 16 give 4, and
    // 17 or more give 8.
    return colours <= 2 ? 1 : colours <= 16 ? 4 : 8;
}

std::vector<Rgb8> blackAndWhite()
{
    // Index 0 is black and index 1 is white, matching the indices packIndices and widenBits
    // produce.
    return { Rgb8 { 0, 0, 0 }, Rgb8 { 255, 255, 255 } };
}

// Packs one index per pixel into rows of 1, 4 or 8 bits per pixel.
void packIndices(const std::uint8_t *indices, std::size_t width, unsigned bits, std::uint8_t *out)
{
    if (bits == 8) {
        std::copy(indices, indices + width, out);
    } else if (bits == 4) {
        // Two pixels a byte, the first in the high nibble. With an odd width the last pixel fills
        // the high nibble of one more byte and the low nibble stays 0; for example, width 5 gives
        // 3 bytes.
        for (std::size_t x = 0; x + 1 < width; x += 2)
            out[x / 2] = static_cast<std::uint8_t>(indices[x] << 4 | (indices[x + 1] & 0x0f));
        if (width % 2)
            out[width / 2] = static_cast<std::uint8_t>(indices[width - 1] << 4);
    } else {
        // Cleared first because bits are only ORed in. Pixels go most significant bit first, and
        // any non-zero index sets its bit.
        std::fill(out, out + (width + 7) / 8, std::uint8_t { 0 });
        for (std::size_t x = 0; x < width; ++x) {
            if (indices[x])
                out[x / 8] = static_cast<std::uint8_t>(out[x / 8] | (0x80u >> (x % 8)));
        }
    }
}

// Widens a row of bits (1 = white) to 4 or 8 bits per pixel: index 1 for white, 0 for black.
void widenBits(const std::uint8_t *bits, std::size_t width, unsigned outBits, std::uint8_t *out)
{
    if (outBits == 1) {
        std::copy(bits, bits + (width + 7) / 8, out);
        return;
    }
    // For each input byte, the four output bytes its eight pixels become at 4 bits a pixel. Output
    // byte i takes bits 7-2i and 6-2i as its high and low nibble; for example, 0x80 gives 0x10, 0,
    // 0, 0.
    static const auto nibbles = [] {
        std::array<std::array<std::uint8_t, 4>, 256> table {};
        for (unsigned v = 0; v < 256; ++v) {
            for (unsigned i = 0; i < 4; ++i)
                table[v][i]
                    = static_cast<std::uint8_t>(((v >> (7 - 2 * i)) & 1) << 4 | ((v >> (6 - 2 * i)) & 1));
        }
        return table;
    }();
    if (outBits == 4) {
        const std::size_t bytes = (width + 1) / 2;
        for (std::size_t i = 0; i < bytes; ++i)
            out[i] = nibbles[bits[i / 4]][i % 4];
        return;
    }
    for (std::size_t x = 0; x < width; ++x)
        out[x] = (bits[x / 8] >> (7 - x % 8)) & 1;
}

Status openStream(Job &job, PageDecoder &decoder, RowFormat format, unsigned pixelBits, bool buffered,
    std::unique_ptr<RowStream> &stream)
{
    WFC_TRY(decoder.init(job.file, job.info, format, job.limits, &job.colour));
    // The stream hands out rows in output order for the orientation, each tagged with its output
    // y.
    return makeRowStream(
        decoder, job.info.width, job.info.height, job.orientation, pixelBits, buffered, job.limits, stream);
}

Status planBmp(Job &job, unsigned bits, BmpLayout &layout)
{
    return BmpLayout::plan(job.outWidth, job.outHeight, bits, job.limits.maxBmpBytes, layout);
}

Status beginBmp(Job &job, BmpWriter &writer, const std::vector<Rgb8> &palette)
{
    // When the axes swap, the output's x runs along the page's y, so the two resolutions trade
    // places.
    const bool swap = job.orientation.swapsAxes();
    return writer.begin(palette, swap ? job.info.yPixelsPerMetre : job.info.xPixelsPerMetre,
        swap ? job.info.xPixelsPerMetre : job.info.yPixelsPerMetre);
}

Status convertTrueColour(Job &job)
{
    BmpLayout layout;
    WFC_TRY(planBmp(job, 24, layout));
    PageDecoder decoder;
    std::unique_ptr<RowStream> stream;
    WFC_TRY(openStream(job, decoder, RowFormat::Rgb, 24, false, stream));
    BmpWriter writer(job.sink, layout);
    WFC_TRY(beginBmp(job, writer, {}));
    if (job.orientation.tag == 1) {
        // Upright pages, nearly all of them, decode straight into the file's buffer.
        for (std::uint32_t y = 0; y < job.outHeight; ++y) {
            std::uint8_t *bgr = nullptr;
            WFC_TRY(writer.rowBuffer(y, bgr));
            WFC_TRY(decoder.nextBgr(bgr));
        }
        return writer.finish();
    }
    for (std::uint32_t i = 0; i < job.outHeight; ++i) {
        OutputRow row;
        WFC_TRY(stream->next(row));
        std::uint8_t *bgr = nullptr;
        WFC_TRY(writer.rowBuffer(row.y, bgr));
        const std::uint8_t *rgb = row.data;
        // Other orientations get RGB rows from the stream, swapped to BGR into the writer's buffer
        // for row.y.
        for (std::size_t x = 0; x < job.outWidth; ++x, rgb += 3, bgr += 3) {
            bgr[0] = rgb[2];
            bgr[1] = rgb[1];
            bgr[2] = rgb[0];
        }
    }
    return writer.finish();
}

// Black and white from grey: ordered halftone, threshold or error diffusion.
Status convertBinaryFromRgb(Job &job, const BmpLayout &layout)
{
    PageDecoder decoder;
    std::unique_ptr<RowStream> stream;
    WFC_TRY(openStream(job, decoder, RowFormat::Rgb, 24, false, stream));
    BmpWriter writer(job.sink, layout);
    WFC_TRY(beginBmp(job, writer, blackAndWhite()));
    const Halftoner45 halftoner(job.outWidth);
    PaletteMapper diffuser(blackAndWhite(), job.outWidth, Dither::FloydSteinberg);
    std::vector<std::uint8_t> bits(static_cast<std::size_t>(layout.rowBytes));
    std::vector<std::uint8_t> indices(job.outWidth);
    for (std::uint32_t i = 0; i < job.outHeight; ++i) {
        OutputRow row;
        WFC_TRY(stream->next(row));
        switch (job.options.binary) {
        case BinaryMethod::Halftone45:
            halftoner.screenRow(row.data, row.y, bits.data());
            break;
        case BinaryMethod::Threshold:
            for (std::size_t x = 0; x < job.outWidth; ++x) {
                // The weights sum to 256, so the shift leaves a 0 to 255 luma. White gives 255 *
                // 256 >> 8 = 255, and anything from 128 up becomes index 1 (white).
                const unsigned luma
                    = (77u * row.data[3 * x] + 150u * row.data[3 * x + 1] + 29u * row.data[3 * x + 2]) >> 8;
                indices[x] = luma >= 128 ? 1 : 0;
            }
            packIndices(indices.data(), job.outWidth, 1, bits.data());
            break;
        case BinaryMethod::Diffusion:
            // Diffusion against the two-entry black-and-white palette, so every index is 0 or 1.
            diffuser.mapRow(row.data, indices.data());
            packIndices(indices.data(), job.outWidth, 1, bits.data());
            break;
        }
        WFC_TRY(writer.writeRow(row.y, bits.data()));
    }
    return writer.finish();
}

// A bilevel page in a palette of `bits` bits: its black and white pass through unchanged.
Status convertBilevel(Job &job, const BmpLayout &layout)
{
    PageDecoder decoder;
    std::unique_ptr<RowStream> stream;
    WFC_TRY(openStream(job, decoder, RowFormat::Bits, 1, false, stream));
    BmpWriter writer(job.sink, layout);
    WFC_TRY(beginBmp(job, writer, blackAndWhite()));
    std::vector<std::uint8_t> packed(static_cast<std::size_t>(layout.rowBytes));
    for (std::uint32_t i = 0; i < job.outHeight; ++i) {
        OutputRow row;
        WFC_TRY(stream->next(row));
        // layout.bitsPerPixel is 1 in convertBinary and paletteBits' choice in convertPalette;
        // widenBits handles 1, 4 and 8.
        widenBits(row.data, job.outWidth, layout.bitsPerPixel, packed.data());
        WFC_TRY(writer.writeRow(row.y, packed.data()));
    }
    return writer.finish();
}

Status convertBinary(Job &job)
{
    BmpLayout layout;
    WFC_TRY(planBmp(job, 1, layout));
    // A bilevel page keeps its black and white and skips the RGB decode.
    if (job.info.bilevel())
        return convertBilevel(job, layout);
    return convertBinaryFromRgb(job, layout);
}

// A page whose own palette fits: its indices are written as they are, losing nothing.
Status convertIndexed(Job &job, const BmpLayout &layout)
{
    PageDecoder decoder;
    std::unique_ptr<RowStream> stream;
    WFC_TRY(openStream(job, decoder, RowFormat::Indices, 8, false, stream));
    BmpWriter writer(job.sink, layout);
    // The BMP palette is the page's own index colours, so each index written keeps its colour.
    WFC_TRY(beginBmp(job, writer, decoder.indexColours()));
    std::vector<std::uint8_t> packed(static_cast<std::size_t>(layout.rowBytes));
    for (std::uint32_t i = 0; i < job.outHeight; ++i) {
        OutputRow row;
        WFC_TRY(stream->next(row));
        packIndices(row.data, job.outWidth, layout.bitsPerPixel, packed.data());
        WFC_TRY(writer.writeRow(row.y, packed.data()));
    }
    return writer.finish();
}

Status checkPalette(const std::vector<Rgb8> &palette, const BmpLayout &layout)
{
    // An empty palette, or one larger than the layout's entries, is reported as an internal
    // failure before anything is written.
    if (palette.empty() || palette.size() > layout.paletteEntries)
        return { ExitCode::Internal, "the palette has " + std::to_string(palette.size()) + " colours" };
    return {};
}

// A page that fits in memory is decoded once while a second thread gathers its colours, then
// mapped in two bands side by side (see PageMapper).
Status convertQuantisedInMemory(Job &job, const BmpLayout &layout)
{
    PageDecoder decoder;
    std::unique_ptr<RowStream> stream;
    WFC_TRY(openStream(job, decoder, RowFormat::Rgb, 24, false, stream));
    PaletteBuilder builder(job.options.colours);
    PageInMemory page;
    WFC_TRY(readPageColours(*stream, job.outWidth, job.outHeight, builder, job.limits.threads, page));
    const std::vector<Rgb8> palette = builder.build(job.limits.threads);
    WFC_TRY(checkPalette(palette, layout));
    // One index byte per pixel for the whole page, with a pointer per row so PageMapper can fill
    // rows directly.
    std::vector<std::uint8_t> indices(std::size_t { job.outWidth } * job.outHeight);
    std::vector<std::uint8_t *> indexRows(job.outHeight);
    for (std::size_t y = 0; y < indexRows.size(); ++y)
        indexRows[y] = indices.data() + y * job.outWidth;
    PageMapper(palette, job.outWidth, job.options.dither).map(page.rows, indexRows, job.limits.threads);
    BmpWriter writer(job.sink, layout);
    WFC_TRY(beginBmp(job, writer, palette));
    for (std::uint32_t y = 0; y < job.outHeight; ++y) {
        std::uint8_t *packed = nullptr;
        // Rows are packed straight into the writer's buffer in output order.
        WFC_TRY(writer.rowBuffer(y, packed));
        packIndices(indexRows[y], job.outWidth, layout.bitsPerPixel, packed);
    }
    return writer.finish();
}

// Any other page: a first pass gathers the colours, a second decodes the page again and maps
// each row to the palette.
Status convertQuantised(Job &job, const BmpLayout &layout)
{
    // Three bytes a pixel: a 4000 x 3000 page needs 36,000,000 bytes, and it is kept in memory
    // only if that fits paletteCacheBytes.
    const std::uint64_t pageBytes = std::uint64_t { job.outWidth } * job.outHeight * 3;
    if (pageBytes <= job.limits.paletteCacheBytes)
        return convertQuantisedInMemory(job, layout);
    PageDecoder decoder;
    std::unique_ptr<RowStream> stream;
    WFC_TRY(openStream(job, decoder, RowFormat::Rgb, 24, false, stream));
    PaletteBuilder builder(job.options.colours);
    for (std::uint32_t i = 0; i < job.outHeight; ++i) {
        OutputRow row;
        WFC_TRY(stream->next(row));
        // First pass: every row goes to the builder, and nothing is kept.
        builder.addRow(row.data, job.outWidth);
    }
    std::vector<Rgb8> palette = builder.build(job.limits.threads);
    WFC_TRY(checkPalette(palette, layout));
    // The second pass decodes the page again from the start, because the first pass's rows were
    // not stored.
    WFC_TRY(stream->rewind());
    BmpWriter writer(job.sink, layout);
    WFC_TRY(beginBmp(job, writer, palette));
    PaletteMapper mapper(palette, job.outWidth, job.options.dither);
    std::vector<std::uint8_t> indices(job.outWidth);
    std::vector<std::uint8_t> packed(static_cast<std::size_t>(layout.rowBytes));
    for (std::uint32_t i = 0; i < job.outHeight; ++i) {
        OutputRow row;
        WFC_TRY(stream->next(row));
        mapper.mapRow(row.data, indices.data());
        packIndices(indices.data(), job.outWidth, layout.bitsPerPixel, packed.data());
        WFC_TRY(writer.writeRow(row.y, packed.data()));
    }
    return writer.finish();
}

Status convertPalette(Job &job)
{
    BmpLayout layout;
    WFC_TRY(planBmp(job, paletteBits(job.options.colours), layout));
    if (job.info.bilevel())
        return convertBilevel(job, layout);
    // A page whose own palette fits the requested colours is copied index for index rather than
    // quantised.
    if (PageDecoder::indexable(job.info, job.options.colours))
        return convertIndexed(job, layout);
    return convertQuantised(job, layout);
}

// The page's ICC profile as a transform into sRGB, from the page itself or from the page of
// another file that the options name (a split's page file has lost its profile, the file it
// came from has it).
ProfileOutcome prepareColour(Job &job)
{
    const ConvertOptions &options = job.options;
    const ProfileSpace space = job.info.profileSpace;
    const unsigned bits = job.info.colourBits();
    // With management off, or no profile space, job.colour stays empty and no warning is given.
    if (!options.manageColour || space == ProfileSpace::None)
        return { ProfileOutcome::Result::AlreadySrgb, {} };
    if (options.profileFile.empty())
        return prepareColourTable(readIccProfile(job.file.handle()), space, bits, job.colour);
    TiffFile source;
    Status opened
        = TiffFile::openFile(options.profileFile, job.limits.tiff, source, TiffFile::Reading::Directories);
    if (opened.ok())
        opened = source.selectPage(options.profilePage);
    // A profile file that cannot be opened, or lacks the page, only ignores the profile; the
    // conversion itself goes on.
    if (!opened.ok())
        return { ProfileOutcome::Result::Ignored,
            "cannot read it from " + options.profileFile + " page " + std::to_string(options.profilePage)
                + ": " + opened.reason() };
    return prepareColourTable(readIccProfile(source.handle()), space, bits, job.colour);
}

} // namespace

Status convertPage(TiffFile &file, const ConvertOptions &options, const ConvertLimits &limits, ByteSink &sink,
    std::string *warning)
{
    // Cleared so a caller reusing the string never sees a warning from an earlier page.
    if (warning)
        warning->clear();
    WFC_TRY(file.selectPage(options.page));
    Job job { file, options, limits, sink, {}, {}, 0, 0, {} };
    // Cleared so firstError below reflects only this page's read.
    file.messages().clear();
    Status read = readPageInfo(file.handle(), job.info);
    // If libtiff recorded an error, its message becomes the failure; otherwise the status from
    // readPageInfo stands.
    if (!read.ok())
        return file.messages().firstError().empty() ? read : file.libtiffFailure(read.code(), read.reason());
    // An ignored profile never fails the page; its reason becomes the warning, and the page
    // converts without a transform.
    const ProfileOutcome colour = prepareColour(job);
    if (colour.result == ProfileOutcome::Result::Ignored && warning)
        *warning = "ICC profile ignored: " + colour.reason;
    job.orientation.tag = job.info.orientation;
    // Orientations that swap axes turn a 3000 x 2000 page into a 2000 x 3000 output.
    job.outWidth = job.orientation.swapsAxes() ? job.info.height : job.info.width;
    job.outHeight = job.orientation.swapsAxes() ? job.info.width : job.info.height;
    switch (options.mode) {
    case ColourMode::TrueColour:
        return convertTrueColour(job);
    case ColourMode::Binary:
        return convertBinary(job);
    case ColourMode::Palette:
        return convertPalette(job);
    }
    // Reached only if the mode is none of the three handled above.
    return { ExitCode::Internal, "unknown colour mode" };
}

} // namespace wfc
