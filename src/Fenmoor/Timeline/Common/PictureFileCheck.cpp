#include "Fenmoor/Timeline/Common/PictureFileCheck.h"
#include "Fenmoor/Timeline/Common/FileIdentity.h"
#include "Fenmoor/Timeline/Common/JpegErrorJump.h"
#include "Fenmoor/Timeline/Common/PictureFileReader.h"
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
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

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

// The bytes of an open file by their place, read a window at a time: a walk over a file
// of any size holds one window.
class FileBytes {
public:
    explicit FileBytes(const fm::RegularFile& file)
        : file_(file)
        , size_(file.size())
    { }
    qint64 size() const { return size_; }
    // The byte at `at`; -1 past the end, or where the file cannot be read (cut short
    // while it is read counts as its end).
    int at(qint64 at)
    {
        if (at < start_ || at >= start_ + filled_) {
            if (at < 0 || at >= size_) {
                return -1;
            }
            window_.resize(kWindow);
            start_ = at;
            filled_ = std::max<qint64>(0, file_.readInto(at, window_.data(), std::min(kWindow, size_ - at)));
            if (filled_ == 0) {
                return -1;
            }
        }
        return static_cast<unsigned char>(window_[static_cast<size_t>(at - start_)]);
    }
    // Whether the bytes from `at` are `expected`.
    bool holds(qint64 at, const unsigned char* expected, size_t count)
    {
        for (size_t i = 0; i < count; ++i) {
            if (this->at(at + qint64(i)) != expected[i]) {
                return false;
            }
        }
        return true;
    }

private:
    static constexpr qint64 kWindow = qint64(1) << 20;
    const fm::RegularFile& file_;
    const qint64 size_;
    std::vector<char> window_;
    qint64 start_ = 0;
    qint64 filled_ = 0;
};

// From `at`, the position of the next marker (0xFF and a byte that is neither 0x00, a
// stuffed 0xFF in picture data, nor a restart marker, which the picture data holds);
// `size` when the file ends first.
qint64 nextMarker(FileBytes& d, qint64 at)
{
    for (qint64 i = at; i + 1 < d.size(); ++i) {
        const int b = d.at(i);
        if (b < 0) {
            break;
        }
        if (b != kMarker) {
            continue;
        }
        const int m = d.at(i + 1);
        if (m < 0) {
            break;
        }
        if (m != 0x00 && m != kMarker && !restart(static_cast<unsigned char>(m))) {
            return i;
        }
    }
    return d.size();
}

// Whether the JPEG data reaches its end-of-image marker.
bool jpegReachesEnd(FileBytes& d)
{
    qint64 at = 2;
    for (;;) {
        at = nextMarker(d, at);
        if (at >= d.size()) {
            return false;
        }
        const auto m = static_cast<unsigned char>(d.at(at + 1));
        if (m == kEndOfImage) {
            return true;
        }
        if (standalone(m)) {
            at += 2;
            continue;
        }
        const int high = d.at(at + 2);
        const int low = d.at(at + 3);
        if (high < 0 || low < 0) {
            return false;
        }
        const qint64 length = (qint64(high) << 8) | low;
        // A scan's picture data follows its header and runs to the next marker.
        at += 2 + length;
        if (at > d.size()) {
            return false;
        }
    }
}

// Whether the PNG chunks reach IEND.
bool pngReachesEnd(FileBytes& d)
{
    static constexpr unsigned char kEndType[4] = {'I', 'E', 'N', 'D'};
    qint64 at = sizeof kPngSignature;
    while (at + 8 <= d.size()) {
        qint64 length = 0;
        for (int i = 0; i < 4; ++i) {
            const int b = d.at(at + i);
            if (b < 0) {
                return false;
            }
            length = (length << 8) | b;
        }
        // A chunk is its length, type, data and CRC; one the file ends inside is cut.
        if (at + 12 + length > d.size()) {
            return false;
        }
        if (d.holds(at + 4, kEndType, sizeof kEndType)) {
            return true;
        }
        at += 12 + length;
    }
    return false;
}

// Whether the file, a JPEG or PNG, ends before the end its format puts to it. The last
// bytes answer for almost every file; the others are walked a window at a time.
bool cutShort(const fm::RegularFile& file)
{
    FileBytes d(file);
    const qint64 size = d.size();
    const bool jpeg = d.at(0) == kMarker && d.at(1) == kStartOfImage;
    const bool png = !jpeg && d.holds(0, kPngSignature, sizeof kPngSignature);
    if (!jpeg && !png) {
        return false;
    }
    const qint64 head = png ? qint64(sizeof kPngSignature) : 2;
    const qint64 tail = png ? qint64(sizeof kPngEnd) : 2;
    if (size >= head + tail) {
        static constexpr unsigned char kJpegEnd[2] = {kMarker, kEndOfImage};
        if (png ? d.holds(size - tail, kPngEnd, sizeof kPngEnd) : d.holds(size - tail, kJpegEnd, 2)) {
            return false;
        }
    }
    return png ? !pngReachesEnd(d) : !jpegReachesEnd(d);
}

// The header: the format the file's first bytes show and the stored sides, read by the
// reader of that format (invalid when no reader takes it).
struct Header {
    QByteArray format;
    QSize size;
};

Header headerOf(const fm::RegularFile& file)
{
    fm::PictureFileReader picture(file);
    Header header;
    header.format = picture.format();
    header.size = header.format.isEmpty() ? QSize() : picture.reader().size();
    return header;
}

// --- the data: a JPEG decoded at 1/8 scale ---

enum class Decode { Clean, Warned, Failed };

// The file handed to libjpeg a piece at a time, as its file reader hands a file (from one
// buffer holding the whole picture, libjpeg-turbo takes a fast path that passes over
// damaged data without the warnings that tell a damaged photo), each piece read through
// the descriptor as libjpeg asks for it.
struct PieceSource {
    static constexpr size_t kPiece = 4096;
    jpeg_source_mgr base {};
    const fm::RegularFile* file = nullptr;
    qint64 at = 0;
    JOCTET piece[kPiece];

    explicit PieceSource(const fm::RegularFile& f)
        : file(&f)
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
        const qint64 read
            = self->file->readInto(self->at, reinterpret_cast<char*>(self->piece), qint64(kPiece));
        if (read <= 0) {
            // Past the file's end, as libjpeg's file reader: an end of image is made up.
            WARNMS(info, JWRN_JPEG_EOF);
            self->base.next_input_byte = kEnd;
            self->base.bytes_in_buffer = 2;
            return TRUE;
        }
        self->base.next_input_byte = self->piece;
        self->base.bytes_in_buffer = size_t(read);
        self->at += read;
        return TRUE;
    }
    static void skip(j_decompress_ptr info, long count)
    {
        auto* self = reinterpret_cast<PieceSource*>(info->src);
        if (count <= 0) {
            return;
        }
        if (size_t(count) <= self->base.bytes_in_buffer) {
            self->base.next_input_byte += count;
            self->base.bytes_in_buffer -= size_t(count);
            return;
        }
        // Past the piece in hand: the next piece is read from there.
        self->at += qint64(count) - qint64(self->base.bytes_in_buffer);
        self->base.bytes_in_buffer = 0;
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

Decode decodeJpeg(const fm::RegularFile& file)
{
    auto source = std::make_unique<PieceSource>(file);
    return probeJpeg(*source);
}

// Any other picture: decoded by the reader that draws it (the format the header showed,
// set, so that it reads the file as it decodes), reduced where its handler scales while
// it decodes, else whole (the size check keeps that within the readers' allocation
// limit). Qt's readers give no picture for data they cannot decode (a PNG's damaged
// compressed data, a CRC that does not match); their warnings reach nobody.
Decode decodeOther(const fm::RegularFile& file, const Header& header)
{
    fm::PictureFileReader picture(file);
    QImageReader& reader = picture.reader();
    if (reader.supportsOption(QImageIOHandler::ScaledSize)) {
        reader.setScaledSize(
            QSize(std::max(1, header.size.width() / 8), std::max(1, header.size.height() / 8)));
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

// The file is read through the descriptor opened for the check, a piece at a time: its
// header into memory, where Qt's picture readers find its format (under one lock of the
// whole process, which a read that does not return must not hold), its end, and its data
// as it is decoded.
PictureFileCheck::Result checkFile(const fm::RegularFile& file, PictureFileCheck::Data data)
{
    using R = PictureFileCheck::Result;
    using V = PictureFileCheck::Verdict;
    if (!file.isOpen()) {
        return R {V::Refused, PictureFileCheck::kUnreadable};
    }
    const Header header = headerOf(file);
    if (!header.size.isValid() || header.size.isEmpty()) {
        return R {V::Refused, PictureFileCheck::kNotAPicture};
    }
    const bool jpeg = header.format == "jpeg";
    if (!PictureFileCheck::fitsReaders(header.size, jpeg)) {
        return R {V::Refused, PictureFileCheck::kTooLarge.arg(header.size.width()).arg(header.size.height())};
    }
    if (cutShort(file)) {
        return R {V::Refused, PictureFileCheck::kCutShort};
    }
    if (data == PictureFileCheck::Data::Remembered) {
        return R {V::Whole, {}};
    }
    switch (jpeg ? decodeJpeg(file) : decodeOther(file, header)) {
    case Decode::Failed:
        return R {V::Refused, PictureFileCheck::kUndecodable};
    case Decode::Warned:
        return R {V::Damaged, PictureFileCheck::kDamaged};
    case Decode::Clean:
        break;
    }
    return R {V::Whole, {}};
}

// The verdict for the open file as `before` saw it, with the digest of its bytes read
// through the same descriptor, unless it changed while it was read.
void rememberIfUnchanged(
    const fm::RegularFile& file, const FileIdentity& before, const PictureFileCheck::Result& result)
{
    const std::optional<quint64> digest = FileIdentity::digestOf(file);
    if (digest && FileIdentity::of(file) == before) {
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
    // Opened once, when it is read at all: every read of the check is of this descriptor.
    std::optional<fm::RegularFile> file;
    if (const std::optional<FileIdentity> before = FileIdentity::of(path)) {
        if (const std::optional<Remembered> known = rememberedFor(*before)) {
            if (known->changed == before->changed) {
                return known->result;
            }
            // Only the change time moved: the same bytes keep their verdict. Read on a
            // worker only; the export's check on the GUI thread leaves the file to one.
            if (data == Data::Decoded) {
                file.emplace(path);
                if (FileIdentity::of(*file) == before && FileIdentity::digestOf(*file) == known->digest
                    && FileIdentity::of(*file) == before) {
                    rememberAt(*before, known->digest, known->result);
                    return known->result;
                }
            }
        }
    }
    if (!file) {
        file.emplace(path);
    }
    const std::optional<FileIdentity> opened = FileIdentity::of(*file);
    const Result result = checkFile(*file, data);
    if (judged) {
        *judged = data == Data::Decoded;
    }
    // Kept only when the data was judged.
    if (data == Data::Decoded && opened) {
        rememberIfUnchanged(*file, *opened, result);
    }
    return result;
}

void PictureFileCheck::remember(const QString& path, const Result& result)
{
    const fm::RegularFile file(path);
    if (const std::optional<FileIdentity> before = FileIdentity::of(file)) {
        rememberIfUnchanged(file, *before, result);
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
    const fm::RegularFile file(path);
    if (!file.isOpen()) {
        return false;
    }
    const Header header = headerOf(file);
    return header.size.isValid() && !header.size.isEmpty();
}

bool PictureFileCheck::isCutShort(const QString& path)
{
    const fm::RegularFile file(path);
    return file.isOpen() && cutShort(file);
}
