#include "QuorvinMedia/demux/LMStreamSuccession.h"

#include <algorithm>

namespace {

bool isSoundOrPicture(const AVStream* st)
{
    const AVMediaType type = st->codecpar->codec_type;
    return (type == AVMEDIA_TYPE_AUDIO || type == AVMEDIA_TYPE_VIDEO)
        && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC);
}

// The program whose table lists the stream now; null when none does.
const AVProgram* programListing(const AVFormatContext* context, int index)
{
    for (unsigned p = 0; p < context->nb_programs; ++p) {
        const AVProgram* program = context->programs[p];
        const unsigned* first = program->stream_index;
        const unsigned* last = first + program->nb_stream_indexes;
        if (std::find(first, last, unsigned(index)) != last) {
            return program;
        }
    }
    return nullptr;
}

bool lists(const AVProgram* program, int index)
{
    const unsigned* first = program->stream_index;
    const unsigned* last = first + program->nb_stream_indexes;
    return std::find(first, last, unsigned(index)) != last;
}

template <typename T> void growTo(std::vector<T>& values, size_t size, T value)
{
    if (values.size() < size) {
        values.resize(size, value);
    }
}

} // namespace

LMStreamSuccession::LMStreamSuccession(int known)
    : learning_(true)
    , known_(std::max(known, 0))
{ }

LMStreamSuccession::LMStreamSuccession(std::vector<LMStreamSuccessor> successors)
    : successors_(std::move(successors))
{ }

LMStreamSuccession::Link LMStreamSuccession::linkOf(const AVFormatContext* context, int index) const
{
    if (successors_.empty() || index < 0 || index >= int(context->nb_streams)) {
        return {index, 0};
    }
    const int id = context->streams[index]->id;
    for (size_t i = 0; i < successors_.size(); ++i) {
        if (successors_[i].id != id) {
            continue;
        }
        const int stream = successors_[i].stream;
        const auto before = std::count_if(successors_.begin(), successors_.begin() + std::ptrdiff_t(i),
            [stream](const LMStreamSuccessor& s) { return s.stream == stream; });
        return {stream, int(before) + 1};
    }
    return {index, 0};
}

int LMStreamSuccession::carries(const AVFormatContext* context, int index) const
{
    return context ? linkOf(context, index).stream : index;
}

int LMStreamSuccession::take(const AVFormatContext* context, int index)
{
    if (!context || index < 0 || index >= int(context->nb_streams)) {
        return index;
    }
    if (learning_) {
        growTo(met_, size_t(index) + 1, false);
        growTo(program_, size_t(index) + 1, -1);
        if (!met_[size_t(index)]) {
            met_[size_t(index)] = true;
            learn(context, index);
        }
        // A stream met before its service's table was read: its service once one lists it.
        if (program_[size_t(index)] < 0) {
            const AVProgram* program = programListing(context, index);
            program_[size_t(index)] = program ? program->id : -1;
        }
    }
    const Link link = linkOf(context, index);
    if (link.stream < 0) {
        return index;
    }
    growTo(newest_, size_t(link.stream) + 1, 0);
    int& newest = newest_[size_t(link.stream)];
    if (link.generation < newest) {
        return -1;
    }
    newest = link.generation;
    return link.stream;
}

void LMStreamSuccession::learn(const AVFormatContext* context, int index)
{
    const AVStream* st = context->streams[index];
    const AVProgram* program = programListing(context, index);
    program_[size_t(index)] = program ? program->id : -1;
    if (!program || !isSoundOrPicture(st)
        || std::any_of(successors_.begin(), successors_.end(),
            [st](const LMStreamSuccessor& s) { return s.id == st->id; })) {
        return;
    }
    // Whether the stream or one carrying it on is listed by the program now.
    const auto listed = [&](int stream) {
        for (unsigned i = 0; i < context->nb_streams; ++i) {
            if (int(i) != index && linkOf(context, int(i)).stream == stream && lists(program, int(i))) {
                return true;
            }
        }
        return false;
    };
    int carried = -1;
    for (int r = 0; r < std::min(known_, int(context->nb_streams)); ++r) {
        const AVStream* other = context->streams[r];
        if (r == index || linkOf(context, r).stream != r || size_t(r) >= met_.size() || !met_[size_t(r)]
            || program_[size_t(r)] != program->id || !isSoundOrPicture(other)
            || other->codecpar->codec_type != st->codecpar->codec_type || listed(r)) {
            continue;
        }
        // Of several the table no longer lists, the one of the same codec.
        if (carried < 0
            || (other->codecpar->codec_id == st->codecpar->codec_id
                && context->streams[carried]->codecpar->codec_id != st->codecpar->codec_id)) {
            carried = r;
        }
    }
    if (carried >= 0) {
        successors_.push_back({st->id, carried});
    }
}
