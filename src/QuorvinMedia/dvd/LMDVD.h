#pragma once
// LMDVD: a DVD-Video (a disc image, a mounted disc, or a folder holding VIDEO_TS) opened
// through libdvdread. Opening reads the information files into the model of
// LMDVDModel.h: the volume name, the region byte, and every title set that can be read,
// with its TV system, aspect, languages, VOB runs and titles. The disc then hands out
// media sources for its titles (LMDVDSource) and its VIDEO_TS files (LMDVDFile).
//
// Threads: the model is complete when open() returns and is only read afterwards, from
// any thread. Every libdvdread call on the disc's reader, and on the file handles opened
// on it, runs under the disc's lock (withReader), because the reader is shared by all
// sources of the disc and the medias of one source may be read on different threads.
// Ownership: shared (std::shared_ptr); sources and files keep the disc alive; the
// reader is closed with the last of them.
// Failure: a path libdvdread cannot open gives null; a disc whose manager information
// cannot be read has no title sets; a title set whose information lacks one of its
// tables is left out. CSS-encrypted titles cannot be read here (there is no descrambler
// in the stack): their sources fail to open (LMDVDSource).

#include "QuorvinMedia/dvd/LMDVDModel.h"

#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

struct dvd_reader_s;
class LMDVDSource;
class LMDVDFile;

class LMDVD : public std::enable_shared_from_this<LMDVD> {
public:
    using TitleSetPtr = std::shared_ptr<const LMDVDTitleSet>;
    using SourceList = std::vector<std::shared_ptr<LMDVDSource>>;

    static constexpr int kTitleSplitVobCount = 200;

    static std::shared_ptr<LMDVD> open(const QString& path);
    // A disc made from a model, without a reader: its sources list and name themselves
    // but read nothing.
    static std::shared_ptr<LMDVD> withTitleSets(
        const QString& path, const QString& volume, std::vector<TitleSetPtr> titleSets, int32_t region = 0);
    ~LMDVD();
    LMDVD(const LMDVD&) = delete;
    LMDVD& operator=(const LMDVD&) = delete;

    QString path() const { return path_; }
    QString volume() const { return volume_; }
    int32_t region() const { return region_; }
    const std::vector<TitleSetPtr>& title_sets() const { return title_sets_; }
    bool hasReader() const { return dvd_ != nullptr; }

    bool split_by_vob() const { return split_by_vob_.load(); }
    void setSplit_by_vob(bool v) { split_by_vob_.store(v); }

    // titleVobSources when split_by_vob, else titleSources_default.
    SourceList titleSources();
    // For each title set and title in order: the title's source, or, for a title of
    // dvdTitleSplitVobCount runs or more, one source per run in its place.
    SourceList titleSources_default();
    // For each title set and each of its VOB runs: a source for that run.
    SourceList titleVobSources();
    static int dvdTitleSplitVobCount() { return kTitleSplitVobCount; }
    // Every part of every VIDEO_TS file libdvdread can find, title set 0 (the manager)
    // first: information file, backup, menu VOB, title VOBs.
    std::vector<std::shared_ptr<LMDVDFile>> dvdFiles();

    // Runs f(reader) under the disc's lock; the reader is null for a disc without one.
    template <class F> auto withReader(F&& f) const
    {
        std::lock_guard lock(mutex_);
        return f(dvd_);
    }

    // The volume name for a path without a disc volume name: the folder's name, or its
    // parent's when the folder is VIDEO_TS itself, without an extension.
    static QString volumeNameForPath(const QString& path);

private:
    LMDVD() = default;
    void readVolumeName();
    void readTitleSets();

    mutable std::mutex mutex_; // guards every libdvdread call on dvd_ and its files
    dvd_reader_s* dvd_ = nullptr;
    QString path_;
    QString volume_;
    int32_t region_ = 0;
    int title_set_count_ = 0; // as the manager information gives it
    std::vector<TitleSetPtr> title_sets_;
    std::atomic<bool> split_by_vob_ {false};
};
