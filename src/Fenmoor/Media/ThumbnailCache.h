#pragma once
// ThumbnailCache: the thumbnails a page keeps, by file path, each with the stamp (size and
// time of last write) of the file it was made from. It holds at most a number of bytes of
// pictures: the one used longest ago goes first. A file that gave no picture is kept too
// (as a null picture, counted small, with whether it was too large to show or why it
// failed), so it is not read again until it changes.
//
// Threads: its owner's thread only (the GUI thread).

#include "Fenmoor/Media/ThumbnailFile.h"

#include <QHash>
#include <QImage>
#include <QSize>
#include <QString>

#include <list>

class ThumbnailCache {
public:
    struct Entry {
        QString path;
        qint64 size = 0;
        qint64 modified = 0;
        QImage picture;
        bool tooLarge = false; // no picture: too large to be decoded for a thumbnail
        QSize stored; // the picture's stored sides, when its header was read
        ThumbnailFile::Failure failure = ThumbnailFile::Failure::None; // no picture: why
    };

    explicit ThumbnailCache(qint64 mostBytes)
        : mostBytes_(mostBytes)
    { }

    // The entry of `path`, made the most recently used; null when there is none.
    const Entry* find(const QString& path)
    {
        const auto at = byPath_.find(path);
        if (at == byPath_.end()) {
            return nullptr;
        }
        entries_.splice(entries_.begin(), entries_, *at);
        return &*entries_.begin();
    }
    // The same without changing the order.
    const Entry* peek(const QString& path) const
    {
        const auto at = byPath_.constFind(path);
        return at == byPath_.constEnd() ? nullptr : &**at;
    }
    void put(Entry entry)
    {
        remove(entry.path);
        bytes_ += cost(entry);
        entries_.push_front(std::move(entry));
        byPath_.insert(entries_.front().path, entries_.begin());
        trim();
    }
    void remove(const QString& path)
    {
        const auto at = byPath_.find(path);
        if (at == byPath_.end()) {
            return;
        }
        bytes_ -= cost(**at);
        entries_.erase(*at);
        byPath_.erase(at);
    }
    void clear()
    {
        entries_.clear();
        byPath_.clear();
        bytes_ = 0;
    }
    void setMostBytes(qint64 most)
    {
        mostBytes_ = most;
        trim();
    }
    int count() const { return static_cast<int>(entries_.size()); }
    qint64 bytes() const { return bytes_; }

private:
    static qint64 cost(const Entry& entry) { return 64 + entry.picture.sizeInBytes(); }
    void trim()
    {
        // The newest entry stays, whatever its size.
        while (bytes_ > mostBytes_ && entries_.size() > 1) {
            const Entry& last = entries_.back();
            bytes_ -= cost(last);
            byPath_.remove(last.path);
            entries_.pop_back();
        }
    }

    qint64 mostBytes_;
    qint64 bytes_ = 0;
    std::list<Entry> entries_;
    QHash<QString, std::list<Entry>::iterator> byPath_;
};
