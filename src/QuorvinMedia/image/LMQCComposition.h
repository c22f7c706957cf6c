#pragma once
// LMQCComposition: names a composition file (the template format of
// docs/compositions.md) and loads it on first use. A copy, and an archive ("path"),
// keep only the path; the loaded composition stays with the object that loaded it.
//
// Threads: any thread (the path and the loaded composition are Guarded values).
// Ownership: shared; the loaded composition is immutable and shared with renderers.
// Failure: getComposition() gives null for a file that is missing or does not parse
// (logged with the reason).

#include "platform/composition/Composition.h"
#include "platform/foundation/Archivable.h"
#include "platform/foundation/Guarded.h"

#include <QString>

#include <memory>
#include <mutex>

class LMQCComposition : public fm::Archivable {
    FM_ARCHIVABLE_CLASS(LMQCComposition)

public:
    LMQCComposition() = default;
    explicit LMQCComposition(const QString& path);
    static std::shared_ptr<LMQCComposition> compositionWithPath(const QString& path);
    static std::shared_ptr<LMQCComposition> compositionWithFile(const QString& path)
    {
        return compositionWithPath(path);
    }

    QString path() const { return path_.get(); }
    // A new path drops the composition loaded from the old one.
    void setPath(const QString& path);

    std::shared_ptr<const fm::Composition> getComposition() const;
    // A new composition of the same path (nothing loaded yet).
    std::shared_ptr<LMQCComposition> copy() const;

    void encodeWithCoder(fm::KeyedArchiver& coder) const override;
    void initWithCoder(fm::KeyedUnarchiver& coder) override;

private:
    fm::Guarded<QString> path_;
    mutable std::mutex loadMutex_; // guards composition_ (one load at a time)
    mutable std::shared_ptr<const fm::Composition> composition_;
};

FM_REGISTER_ARCHIVABLE(LMQCComposition)
