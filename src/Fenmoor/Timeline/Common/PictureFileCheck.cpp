#include "Fenmoor/Timeline/Common/PictureFileCheck.h"
#include "Fenmoor/Timeline/Common/FileIdentity.h"
#include "Fenmoor/Timeline/Common/JpegErrorJump.h"
#include "Fenmoor/Timeline/Common/RegularFile.h"

#include "platform/foundation/Guarded.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <tuple>

extern "C" {
#include <jerror.h>
#include <jpeglib.h>
}

namespace {

constexpr unsigned char kMarker = 0xFF;
constexpr unsigned char kStartOfImage = 0xD8;
constexpr unsigned char kEndOfImage = 0xD9;
constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// An IEND chunk: no data, its type and its CRC.
constexpr unsigned char kPngEnd[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};

bool restart(unsigned char m)
{
    return m >= 0xD0 && m <= 0xD7;
}

// Markers that stand alone, without a length.
bool standalone(unsigned char m)
{
    return m == kStartOfImage || m == 0x01 || restart(m);
}

// From `at`, the position of the next marker (0xFF and a byte that is neither 0x00, a
// stuffed 0xFF in picture data, nor a restart marker, which the picture data holds);
// `size` when the file ends first.
qint64 nextMarker(const unsigned char* d, qint64 size, qint64 at)
{
    for (qint64 i = at; i + 1 < size; ++i) {
        if (d[i] != kMarker) {
            continue;
        }
        const unsigned char m = d[i + 1];
        if (m != 0x00 && m != kMarker && !restart(m)) {
            return i;
        }
    }
    return size;
}

// Whether the JPEG data reaches its end-of-image marker.
bool jpegReachesEnd(const unsigned char* d, qint64 size)
{
    qint64 at = 2;
    for (;;) {
        at = nextMarker(d, size, at);
        if (at >= size) {
            return false;
        }
        const unsigned char m = d[at + 1];
        if (m == kEndOfImage) {
            return true;
        }
        if (standalone(m)) {
            at += 2;
            continue;
        }
        if (at + 4 > size) {
            return false;
        }
        const qint64 length = (qint64(d[at + 2]) << 8) | d[at + 3];
        // A scan's picture data follows its header and runs to the next marker.
        at += 2 + length;
        if (at > size) {
            return false;
        }
    }
}

// Whether the PNG chunks reach IEND.
bool pngReachesEnd(const unsigned char* d, qint64 size)
{
    qint64 at = sizeof kPngSignature;
    while (at + 8 <= size) {
        const qint64 length
            = (qint64(d[at]) << 24) | (qint64(d[at + 1]) << 16) | (qint64(d[at + 2]) << 8) | d[at + 3];
        // A chunk is its length, type, data and CRC; one the file ends inside is cut.
        if (at + 12 + length > size) {
            return false;
        }
        if (std::memcmp(d + at + 4, "IEND", 4) == 0) {
            return true;
        }
        at += 12 + length;
    }
    return false;
}

// Whether the bytes, a JPEG or PNG, end before the end their format puts to them.
bool cutShort(const unsigned char* d, qint64 size)
{
    const bool jpeg = size >= 2 && d[0] == kMarker && d[1] == kStartOfImage;
    const bool png
        = size >= qint64(sizeof kPngSignature) && std::memcmp(d, kPngSignature, sizeof kPngSignature) == 0;
    if (!jpeg && !png) {
        return false;
    }
    const qint64 head = png ? qint64(sizeof kPngSignature) : 2;
    const qint64 tail = png ? qint64(sizeof kPngEnd) : 2;
    if (size >= head + tail) {
        const unsigned char* l = d + size - tail;
        if (png ? std::memcmp(l, kPngEnd, sizeof kPngEnd) == 0 : l[0] == kMarker && l[1] == kEndOfImage) {
            return false;
        }
    }
    return png ? !pngReachesEnd(d, size) : !jpegReachesEnd(d, size);
}

// The largest file read whole for its check (no photo comes near it).
constexpr qint64 kMostBytes = qint64(1) << 30;

// --- the data: a JPEG decoded at 1/8 scale ---

enum class Decode { Clean, Warned, Failed };

// The bytes handed to libjpeg a piece at a time, as its file reader hands a file: from
// one buffer holding the whole picture, libjpeg-turbo takes a fast path that passes over
// damaged data without the warnings that tell a damaged photo.
struct PieceSource {
    static constexpr size_t kPiece = 4096;
    jpeg_source_mgr base {};
    const JOCTET* data = nullptr;
    size_t size = 0;
    size_t at = 0;

    explicit PieceSource(const QByteArray& bytes)
        : data(reinterpret_cast<const JOCTET*>(bytes.constData()))
        , size(size_t(bytes.size()))
    {
        base.init_source = [](j_decompress_ptr) {};
        base.fill_input_buffer = fill;
        base.skip_input_data = skip;
        base.resync_to_restart = jpeg_resync_to_restart;
        base.term_source = [](j_decompress_ptr) {};
    }
    static boolean fill(j_decompress_ptr info)
    {
        static const JOCTET kEnd[2] = {kMarker, kEndOfImage};
        auto* self = reinterpret_cast<PieceSource*>(info->src);
        if (self->at >= self->size) {
            // Past the file's end, as libjpeg's file reader: an end of image is made up.
            WARNMS(info, JWRN_JPEG_EOF);
            self->base.next_input_byte = kEnd;
            self->base.bytes_in_buffer = 2;
            return TRUE;
        }
        const size_t piece = std::min(kPiece, self->size - self->at);
        self->base.next_input_byte = self->data + self->at;
        self->base.bytes_in_buffer = piece;
        self->at += piece;
        return TRUE;
    }
    static void skip(j_decompress_ptr info, long count)
    {
        auto* self = reinterpret_cast<PieceSource*>(info->src);
        while (count > long(self->base.bytes_in_buffer)) {
            count -= long(self->base.bytes_in_buffer);
            fill(info);
        }
        if (count > 0) {
            self->base.next_input_byte += count;
            self->base.bytes_in_buffer -= size_t(count);
        }
    }
};

// The libjpeg part, apart from every C++ object with a destructor: an error jumps back
// here (longjmp), past nothing that would need one. The rows go to a buffer of libjpeg's
// own pool, freed with the decompressor.
Decode probeJpeg(PieceSource& source)
{
    jpeg_decompress_struct info;
    JpegErrorJump errors;
    errors.attachTo(info);
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return Decode::Failed;
    }
    jpeg_create_decompress(&info);
    info.src = &source.base;
    jpeg_read_header(&info, TRUE);
    info.scale_num = 1;
    info.scale_denom = 8;
    info.dct_method = JDCT_IFAST;
    info.do_fancy_upsampling = FALSE;
    info.do_block_smoothing = FALSE;
    jpeg_start_decompress(&info);
    JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
        info.output_width * static_cast<JDIMENSION>(info.output_components), 1);
    while (info.output_scanline < info.output_height) {
        jpeg_read_scanlines(&info, row, 1);
    }
    jpeg_finish_decompress(&info);
    const bool warned = errors.base.num_warnings > 0;
    jpeg_destroy_decompress(&info);
    return warned ? Decode::Warned : Decode::Clean;
}

Decode decodeJpeg(const QByteArray& bytes)
{
    PieceSource source(bytes);
    return probeJpeg(source);
}

// Any other picture: decoded by the reader that draws it, reduced where its handler
// scales while it decodes, else whole (the size check keeps that within the readers'
// allocation limit). Qt's readers give no picture for data they cannot decode (a PNG's
// damaged compressed data, a CRC that does not match); their warnings reach nobody.
Decode decodeOther(QByteArray bytes, const QSize& stored)
{
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    if (reader.supportsOption(QImageIOHandler::ScaledSize)) {
        reader.setScaledSize(QSize(std::max(1, stored.width() / 8), std::max(1, stored.height() / 8)));
    }
    return reader.read().isNull() ? Decode::Failed : Decode::Clean;
}

// --- verdicts remembered for files as they are ---

// Device, inode, size and modification time (ns): a file replaced or rewritten with
// another size or time is another key; a hard link of a checked file is the same one.
using FileKey = std::tuple<quint64, quint64, qint64, qint64>;

// A verdict, with the change time and the digest of the bytes it was given for: a file
// rewritten in place with its size and modification time kept has another change time,
// and one whose change time moved alone (a link made or removed) is the same file when
// its bytes read the same.
struct Remembered {
    qint64 changed = 0;
    quint64 digest = 0;
    PictureFileCheck::Result result;
};

constexpr size_t kMostRemembered = 20000;

fm::Guarded<std::map<FileKey, Remembered>>& remembered()
{
    // Never destroyed: a check on a worker may run during exit.
    static auto* verdicts = new fm::Guarded<std::map<FileKey, Remembered>>;
    return *verdicts;
}

FileKey keyOf(const FileIdentity& file)
{
    return FileKey {file.device, file.inode, file.size, file.modified};
}

std::optional<Remembered> rememberedFor(const FileIdentity& file)
{
    return remembered().update([&](auto& verdicts) -> std::optional<Remembered> {
        const auto it = verdicts.find(keyOf(file));
        return it == verdicts.end() ? std::nullopt : std::optional<Remembered>(it->second);
    });
}

void rememberAt(const FileIdentity& file, quint64 digest, const PictureFileCheck::Result& result)
{
    remembered().update([&](auto& verdicts) {
        if (verdicts.size() >= kMostRemembered) {
            verdicts.clear();
        }
        verdicts[keyOf(file)] = Remembered {file.changed, digest, result};
    });
}

// The file's bytes are read once, on the caller's thread, and everything else is judged
// from memory: Qt's picture readers find a format under one lock of the whole process,
// which a read that does not return would hold for every picture read of the program.
PictureFileCheck::Result checkFile(const QString& path, PictureFileCheck::Data data)
{
    using R = PictureFileCheck::Result;
    using V = PictureFileCheck::Verdict;
    fm::RegularFile file(path);
    std::optional<QByteArray> bytes = file.readAll(kMostBytes);
    if (!bytes) {
        return R {V::Refused, PictureFileCheck::kUnreadable};
    }
    QBuffer buffer(&*bytes);
    QImageReader reader(&buffer);
    const QSize stored = reader.canRead() ? reader.size() : QSize();
    if (!stored.isValid() || stored.isEmpty()) {
        return R {V::Refused, PictureFileCheck::kNotAPicture};
    }
    const bool jpeg = reader.format() == "jpeg";
    if (!PictureFileCheck::fitsReaders(stored, jpeg)) {
        return R {V::Refused, PictureFileCheck::kTooLarge.arg(stored.width()).arg(stored.height())};
    }
    if (cutShort(reinterpret_cast<const unsigned char*>(bytes->constData()), bytes->size())) {
        return R {V::Refused, PictureFileCheck::kCutShort};
    }
    if (data == PictureFileCheck::Data::Remembered) {
        return R {V::Whole, {}};
    }
    switch (jpeg ? decodeJpeg(*bytes) : decodeOther(*bytes, stored)) {
    case Decode::Failed:
        return R {V::Refused, PictureFileCheck::kUndecodable};
    case Decode::Warned:
        return R {V::Damaged, PictureFileCheck::kDamaged};
    case Decode::Clean:
        break;
    }
    return R {V::Whole, {}};
}

// The verdict for the file as `before` saw it, with the digest of its bytes, unless it
// changed while it was read.
void rememberIfUnchanged(
    const QString& path, const FileIdentity& before, const PictureFileCheck::Result& result)
{
    const std::optional<quint64> digest = FileIdentity::digestOf(path);
    if (digest && FileIdentity::of(path) == before) {
        rememberAt(before, *digest, result);
    }
}

} // namespace

PictureFileCheck::Result PictureFileCheck::check(const QString& path, Data data, bool* judged)
{
    if (judged) {
        *judged = false;
    }
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) {
        return {Verdict::Refused, kMissing};
    }
    if (!info.isFile() || !info.isReadable()) {
        return {Verdict::Refused, kUnreadable};
    }
    const std::optional<FileIdentity> before = FileIdentity::of(path);
    if (before) {
        if (const std::optional<Remembered> known = rememberedFor(*before)) {
            if (known->changed == before->changed) {
                return known->result;
            }
            // Only the change time moved: the same bytes keep their verdict. Read on a
            // worker only; the export's check on the GUI thread leaves the file to one.
            if (data == Data::Decoded && FileIdentity::digestOf(path) == known->digest
                && FileIdentity::of(path) == before) {
                rememberAt(*before, known->digest, known->result);
                return known->result;
            }
        }
    }
    const Result result = checkFile(path, data);
    if (judged) {
        *judged = data == Data::Decoded;
    }
    // Kept only when the data was judged.
    if (data == Data::Decoded && before) {
        rememberIfUnchanged(path, *before, result);
    }
    return result;
}

void PictureFileCheck::remember(const QString& path, const Result& result)
{
    if (const std::optional<FileIdentity> before = FileIdentity::of(path)) {
        rememberIfUnchanged(path, *before, result);
    }
}

bool PictureFileCheck::isJudged(const QString& path)
{
    const std::optional<FileIdentity> now = FileIdentity::of(path);
    const std::optional<Remembered> known = now ? rememberedFor(*now) : std::nullopt;
    return known && known->changed == now->changed;
}

bool PictureFileCheck::fitsReaders(const QSize& stored, bool jpeg)
{
    if (stored.isEmpty()) {
        return false;
    }
    // libjpeg decodes at 1/8 at the least; other readers decode the whole picture.
    const qint64 width = jpeg ? (qint64(stored.width()) + 7) / 8 : stored.width();
    const qint64 height = jpeg ? (qint64(stored.height()) + 7) / 8 : stored.height();
    const qint64 limitMb = QImageReader::allocationLimit();
    return limitMb <= 0 || width * height * 4 <= limitMb * 1024 * 1024;
}

bool PictureFileCheck::isPicture(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile() || !info.isReadable()) {
        return false;
    }
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    return reader.canRead() && reader.size().isValid() && !reader.size().isEmpty();
}

bool PictureFileCheck::isCutShort(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const qint64 size = file.size();
    const QByteArray head = file.read(sizeof kPngSignature);
    const auto* h = reinterpret_cast<const unsigned char*>(head.constData());
    const bool jpeg = head.size() >= 2 && h[0] == kMarker && h[1] == kStartOfImage;
    const bool png = head.size() == qsizetype(sizeof kPngSignature)
        && std::memcmp(h, kPngSignature, sizeof kPngSignature) == 0;
    if (!jpeg && !png) {
        return false;
    }
    // The common case: the file ends as its format ends.
    const qint64 tail = png ? qint64(sizeof kPngEnd) : 2;
    if (size >= qint64(head.size()) + tail && file.seek(size - tail)) {
        const QByteArray last = file.read(tail);
        const auto* l = reinterpret_cast<const unsigned char*>(last.constData());
        if (png ? last.size() == tail && std::memcmp(l, kPngEnd, sizeof kPngEnd) == 0
                : last.size() == 2 && l[0] == kMarker && l[1] == kEndOfImage) {
            return false;
        }
    }
    const auto reachesEnd = [png](const unsigned char* d, qint64 n) {
        return png ? pngReachesEnd(d, n) : jpegReachesEnd(d, n);
    };
    if (uchar* mapped = file.map(0, size)) {
        const bool whole = reachesEnd(mapped, size);
        file.unmap(mapped);
        return !whole;
    }
    if (!file.seek(0)) {
        return false;
    }
    const QByteArray all = file.readAll();
    return !reachesEnd(reinterpret_cast<const unsigned char*>(all.constData()), all.size());
}
